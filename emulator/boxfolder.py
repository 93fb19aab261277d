"""The box's folder of a run: the image's plugin folders staged into the
framework stand-in's python folder, and the files of the box that the
plugins read (the cam list, skins, the movie browser's settings)."""
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TOP, 'standins', 'vesta2', 'box'))
import boxroot  # noqa: E402

EXTENSIONS = 'usr/lib/vesta2/python/Plugins/Extensions'
PARTITIONS = ('major minor  #blocks  name\n\n'
              '   8        0  976762584 sda\n'
              '   8        1  976761560 sda1\n'
              ' 179        0    7634944 mmcblk0\n')


def stage_box(root, image, catalogue_url):
    class Folder(object):
        def __init__(self, path):
            self.path = path

        def stage(self, extensions):
            shutil.copytree(self.path, os.path.join(extensions, os.path.basename(self.path)))
    ext = os.path.join(image, EXTENSIONS)
    folders = [Folder(os.path.join(ext, f)) for f in sorted(os.listdir(ext))] \
        if os.path.isdir(ext) else []
    boxroot.build_box(root, folders, PARTITIONS)

    def write(rel, text, mode=0o644):
        path = os.path.join(root, rel)
        if not os.path.isdir(os.path.dirname(path)):
            os.makedirs(os.path.dirname(path))
        with open(path, 'w') as f:
            f.write(text)
        os.chmod(path, mode)
    write('etc/clist.list', 'OSCam 11.7\n')
    write('usr/script/cam/oscam.sh', '#!/bin/sh\necho oscam "$@"\n', 0o755)
    write('usr/share/vesta2/Default/skin.xml', '<skin/>\n')
    write('usr/share/vesta2/Lagune/skin.xml', '<skin/>\n')
    os.makedirs(os.path.join(root, 'media', 'hdd'))
    settings = ['config.plugins.ziruzududi.caching=true',
                'config.plugins.ziruzududi.downloadpath=/media/hdd/',
                'config.plugins.ziruzududi.TempPath=/tmp/',
                'config.plugins.ziruzududi.FavoritePath=/etc/vesta2/']
    if catalogue_url:
        settings.append('config.plugins.ziruzududi.server=%s' % catalogue_url)
    write('etc/vesta2/settings', '\n'.join(settings) + '\n')
