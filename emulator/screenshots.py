"""Pictures of the box's TV for the README: tuneDeck and the movie browser's
genre list, at 1280x720 and 1920x1080, taken from the page in headless
Chromium. Usage: screenshots.py IMAGE FPD OUT_DIR WORK_DIR"""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import browser  # noqa: E402

SCREEN = "return document.querySelector('#tv .screen[data-name=\"%s\"]') !== null"
PICTURES_LOADED = ("return Array.from(document.querySelectorAll('#tv img'))"
                   ".every(i => i.complete && i.naturalWidth > 0)")


def settle(b):
    b.wait(PICTURES_LOADED)
    time.sleep(0.3)


def shoot(b, desktop, path):
    image = browser.pixels(b.screenshot()).crop((0, 0) + desktop)
    image.save(path, optimize=True)
    print('screenshot: %s' % path)


def press(b, *keys):
    for key in keys:
        b.click('#remote button[data-key="%s"]' % key)


def one_desktop(image, fpd, out, work, desktop):
    lines = desktop[1]
    box = browser.ServedBox(
        ['/usr/bin/python2.7', os.path.join(HERE, 'vestabox.py'), '--serve',
         '--desktop', '%dx%d' % desktop, '--image', image, '--fpd', fpd,
         '--run-dir', os.path.join(work, 'run-%d' % lines)],
        os.path.join(work, 'box-%d.log' % lines))
    b = None
    try:
        b = browser.Browser(desktop[0] + 290, desktop[1], os.path.join(work, 'driver.log'))
        b.go(box.url)
        b.wait(SCREEN % 'MainMenu')
        press(b, 'ok')
        b.wait(SCREEN % 'tuneDeck')
        settle(b)
        shoot(b, desktop, os.path.join(out, 'tunedeck-%d.png' % lines))
        press(b, 'exit', 'down', 'ok')
        b.wait(SCREEN % 'QTVcategories')
        press(b, *['down'] * 6)
        press(b, 'ok')
        b.wait("return document.querySelector('#tv .screen').dataset.title"
               " === 'Browse by Genres'")
        press(b, 'ok')
        b.wait(SCREEN % 'QTVmain')
        b.wait("return document.querySelector('#tv .pic[data-name=\"pic\"] img') !== null")
        settle(b)
        shoot(b, desktop, os.path.join(out, 'moviebrowser-%d.png' % lines))
    finally:
        if b is not None:
            b.stop()
        box.stop()


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    image, fpd, out, work = [os.path.abspath(a) for a in sys.argv[1:]]
    for d in (out, work):
        if not os.path.isdir(d):
            os.makedirs(d)
    for desktop in ((1280, 720), (1920, 1080)):
        one_desktop(image, fpd, out, work, desktop)


if __name__ == '__main__':
    main()
