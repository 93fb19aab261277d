"""Pictures of the box's TV, taken from its page in headless Chromium.

    camera.py URL WIDTH HEIGHT LOG

Opens the page's TV alone (URL?tv) in a window of the desktop's size, then
reads commands on standard input, one a line, and answers each with one
line ("ok" or "error <why>"):

    shot VERSION PATH   waits until the page has drawn the box's picture
                        number VERSION (or a later one) and its pictures
                        have loaded, and writes the TV as a PNG to PATH
    quit                ends the browser and this program
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import browser  # noqa: E402

DRAWN = ("const v = Number(document.getElementById('tv').dataset.version || 0);"
         "return v >= arguments[0] && Array.from(document.querySelectorAll('#tv img'))"
         ".every(i => i.complete) && document.fonts.status === 'loaded';")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    url, width, height, log = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    b = browser.Browser(width, height, log)
    try:
        b.go(url + '?tv')
        b.wait("return window.vesta && vesta.connected()", 30)
        print('ready', flush=True)
        for line in sys.stdin:
            words = line.split(None, 2)
            if not words or words[0] == 'quit':
                break
            try:
                if words[0] != 'shot' or len(words) != 3:
                    raise ValueError('no such command: %r' % line.strip())
                b.wait(DRAWN, 20, int(words[1]))
                # One more frame: what was laid out is also painted.
                b.run_async('requestAnimationFrame(() => setTimeout(arguments[0], 0))')
                image = browser.pixels(b.screenshot()).crop((0, 0, width, height))
                image.save(words[2].strip(), optimize=True)
                print('ok', flush=True)
            except (browser.BrowserError, ValueError, OSError) as e:
                print('error %s' % str(e).replace('\n', ' ')[:500], flush=True)
    finally:
        b.stop()


if __name__ == '__main__':
    main()
