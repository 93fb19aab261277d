"""The panel screen: what it shows after opening, focus and markers, the
arrow rule, every category's rows, the picture fallback and the layout
check."""
import panel
from panel import PanelCase, ids, titles, PLUGIN_DIR, YELLOW

CATEGORIES = {
    'ID_cam': ['ID_runcam', 'ID_blank', 'ID_restartcam', 'ID_cronCAM', 'ID_installCAM',
               'ID_blank', 'ID_softcamextrainfo'],
    'ID_software': ['ID_swupdate', 'ID_fullbackup', 'ID_settingsbackup', 'ID_restorebackup',
                    'ID_flash', 'ID_flashwizard', 'ID_localinstall', 'ID_ipkuninstall',
                    'ID_extenseionmanagment', 'ID_packetmanagment'],
    'ID_devicemanager': ['ID_mountmanager', 'ID_mountmanageroptions', 'ID_blank', 'ID_hddsetup',
                         'ID_hddInitialization', 'ID_hddfscheck', 'ID_hddconvert', 'ID_blank',
                         'ID_swap'],
    'ID_plugins': ['ID_pluginlist', 'ID_pluginsdownload', 'ID_mostusedpluginsdownload',
                   'ID_blank', 'ID_pluginsuninstall', 'ID_pluginsremove'],
    'ID_osdgui': ['ID_blank', 'ID_videooutput', 'ID_videowizard', 'ID_blank', 'ID_skin',
                  'ID_lcdskin', 'ID_lagune', 'ID_advancdgui', 'ID_overscan', 'ID_removeskins'],
    'ID_keyboard': ['ID_buttonsetup', 'ID_advancedbuttonsetup', 'ID_selectrc', 'ID_blank',
                    'ID_keymap', 'ID_keyboard'],
    'ID_network': ['ID_networkglobal', 'ID_networkwizard', 'ID_networkmountssetup',
                   'ID_networkrestart', 'ID_blank', 'ID_networkinfogeneral',
                   'ID_networkinfoTCP', 'ID_networkinfospeedtest'],
    'ID_scripts': ['ID_userscripts'],
}
LEFT = ['ID_cam', 'ID_software', 'ID_devicemanager', 'ID_plugins', 'ID_osdgui', 'ID_keyboard',
        'ID_network', 'ID_scripts']


class ScreenTest(PanelCase):
    def setUp(self):
        PanelCase.setUp(self)
        from Components.SystemInfo import SystemInfo
        self.info = SystemInfo

    def test_right_after_opening(self):
        p = self
        self.assertEqual(p.screen.skinName, 'tuneDeck')
        self.assertEqual(p.text('title'), 'tuneDeck 1.0')
        self.assertEqual(ids(p.left_rows()), LEFT)
        self.assertEqual(p.screen['mainList'].index, 0)
        self.assertEqual(p.left_rows()[0][1], 'Cam Manager')
        self.assertEqual(ids(p.right_rows()), CATEGORIES['ID_cam'])
        self.assertTrue(p.shown('myPic0'))
        self.assertFalse(p.shown('myPic1'))
        self.assertEqual(p.text('description'), 'Press OK or right arrow to change the list.')
        self.assertEqual(p.text('countR'), '7')
        self.assertIs(p.screen.selectedList, p.screen['mainList'])
        self.assertEqual(p.screen.indexLeft, 0)
        self.assertEqual(p.screen.uppointer, PLUGIN_DIR + '/pics/up.png')
        self.assertEqual(p.screen.downpointer, PLUGIN_DIR + '/pics/down.png')

    def test_every_category_lists_its_rows(self):
        p = self
        for i, category in enumerate(LEFT):
            p.screen['mainList'].index = i
            self.assertEqual(ids(p.right_rows()), CATEGORIES[category], category)
            self.assertEqual(p.text('countR'), str(len(CATEGORIES[category])))
            for row in p.right_rows():
                self.assertEqual(len(row), 4)
                self.assertIsNotNone(row[0], row)
            self.assertEqual(p.screen.indexLeft, i)

    def test_yellow_and_placeholder_rows(self):
        p = self
        p.go_category('ID_osdgui')
        rows = p.right_rows()
        self.assertEqual(rows[0][1:], (YELLOW + 'Video Settings:', 'Nothing here. Press down.',
                                       'ID_blank'))
        self.assertEqual(rows[3][1], YELLOW + 'Skin Settings:')
        self.assertEqual(rows[9][1], YELLOW + 'Remove skins')
        self.assertEqual([r[1].startswith(YELLOW) for r in rows].count(True), 3)
        p.go_category('ID_plugins')
        self.assertEqual(p.right_rows()[5][1], YELLOW + 'Remove Plugins')
        self.assertEqual(p.right_rows()[3][1:], (' ', 'Nothing here. Press up or down.',
                                                 'ID_blank'))
        p.go_category('ID_cam')
        self.assertEqual(p.right_rows()[6][1], YELLOW + 'Active CAM: no')
        self.assertEqual(p.right_rows()[6][2],
                         'Press OK to open extra info about current CAM: ECM Info/Statistics, '
                         'Client/Reader, Log, etc... ')

    def test_swap_rows_only_when_swap_is_the_value_false(self):
        p = self
        for value, rows in ((False, 9), (True, 7), (0, 7), (None, 7)):
            self.info['SWAPbydefault'] = value
            p.go_category('ID_scripts')
            p.go_category('ID_devicemanager')
            self.assertEqual(len(p.right_rows()), rows, repr(value))
            self.assertEqual(p.text('countR'), str(rows))
            self.assertEqual(p.shown('up'), rows >= 8)
            self.assertEqual(p.shown('down'), rows >= 8)

    def test_arrows_at_seven_and_eight_rows(self):
        p = self
        p.go_category('ID_scripts')
        for count, visible in ((7, False), (8, True), (1, False), (10, True)):
            rows = [p.screen.buildListEntry('t', 'd', 'ID_blank', 'blank.png')] * count
            p.screen.extraList = rows
            p.screen['extraList'].setList(rows)
            self.assertEqual(p.text('countR'), str(count))
            self.assertEqual((p.shown('up'), p.shown('down')), (visible, visible), count)

    def test_right_and_left_focus(self):
        p = self
        p.go_category('ID_software')
        p.press('right')
        self.assertIs(p.screen.selectedList, p.screen['extraList'])
        self.assertEqual(p.screen['extraList'].index, 0)
        self.assertFalse(p.shown('myPic0'))
        self.assertTrue(p.shown('myPic1'))
        p.press('down', 'down')
        self.assertEqual(p.screen['extraList'].index, 2)
        self.assertEqual(p.text('description'), p.right_rows()[2][2])
        # Up/down on the right leave the left list and the right content.
        self.assertEqual(p.screen['mainList'].index, 1)
        self.assertEqual(ids(p.right_rows()), CATEGORIES['ID_software'])
        # Right again puts the cursor back on row 0.
        p.press('right')
        self.assertEqual(p.screen['extraList'].index, 0)
        self.assertEqual(p.text('description'), p.right_rows()[0][2])
        p.press('left')
        self.assertIs(p.screen.selectedList, p.screen['mainList'])
        self.assertEqual(p.screen['mainList'].index, 1)
        p.press('down')
        self.assertTrue(p.shown('myPic0'))
        self.assertFalse(p.shown('myPic1'))
        self.assertEqual(ids(p.right_rows()), CATEGORIES['ID_devicemanager'])
        self.assertEqual(p.text('description'), 'Press OK or right arrow to change the list.')

    def test_up_down_on_the_left_refill_the_right_list(self):
        p = self
        seen = []
        for _ in LEFT[1:]:
            p.press('down')
            seen.append(ids(p.right_rows()))
        self.assertEqual(seen, [CATEGORIES[c] for c in LEFT[1:]])
        p.press('up')
        self.assertEqual(ids(p.right_rows()), CATEGORIES['ID_network'])

    def test_ok_on_the_left_moves_focus_right(self):
        p = self
        p.press('down', 'right', 'down', 'left')
        p.press('ok')
        self.assertIs(p.screen.selectedList, p.screen['extraList'])
        self.assertEqual(p.screen['extraList'].index, 0)
        self.assertEqual(p.opened(), [])

    def test_cancel_closes(self):
        p = self
        p.press('exit')
        self.assertTrue(p.screen.closed)
        self.assertIsNone(p.current())

    def test_left_description_and_missing_picture(self):
        p = self
        p.screen.getCurrentEntry()
        self.assertEqual(p.text('description'), 'Run CAM Manager and take Emu control')
        entry = p.screen.buildListEntry('T', 'D', 'ID_x', 'no-such.png')
        self.assertEqual(entry[1:], ('T', 'D', 'ID_x'))
        self.assertEqual(entry[0].path, PLUGIN_DIR + '/pics/ID_settings.png')
        entry = p.screen.buildListEntry('T', 'D', 'ID_x', 'chip.png')
        self.assertEqual(entry[0].path, PLUGIN_DIR + '/pics/chip.png')
        self.assertRaises(TypeError, p.screen.buildListEntry, 'T', 'D', 'ID_x')

    def test_every_named_picture_is_a_png(self):
        p = self
        for i in range(len(LEFT)):
            p.screen['mainList'].index = i
            for row in p.left_rows() + p.right_rows():
                self.assertEqual(row[0].format, 'png')
                self.assertFalse(row[0].path.endswith('ID_settings.png') and
                                 row[3] not in ('ID_blank', 'ID_lagune', 'ID_advancdgui',
                                                'ID_mountmanageroptions', 'ID_hddsetup'),
                                 row)

    def test_a_layout_without_one_of_the_widgets_fails(self):
        for name in ('countR', 'myPic1', 'extraList'):
            import skin
            text = self.plugin.tuneDeck.skin
            start = text.index('name="%s"' % name if name != 'extraList' else 'source="extraList"')
            start = text.rindex('<widget', 0, start)
            end = text.index('</widget>', start) + 9 if name == 'extraList' else \
                text.index('/>', start) + 2
            broken = type('Broken', (self.plugin.tuneDeck,), {'skin': text[:start] + text[end:]})
            self.assertRaises(skin.SkinError, self.session.open, broken)
        self.assertIs(self.current(), self.screen)
        for width in ('720', '1080'):
            with open(PLUGIN_DIR + '/skins/tuneDeck_skin_%s.xml' % width) as f:
                layout = skin.find_screen(f.read(), ['tuneDeck'], width)
            self.assertEqual(sorted(w.key for w in layout.widgets),
                             sorted(['mainList', 'extraList', 'title', 'description', 'countR',
                                     'up', 'down', 'myPic0', 'myPic1']))


if __name__ == '__main__':
    panel.main()
