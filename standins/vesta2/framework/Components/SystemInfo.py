"""Facts about the box that screens ask for."""
SystemInfo = {
    'SWAPbydefault': False,
    'CanMeasureFrontendInputPower': False,
    'HasFullHDSkinSupport': True,
    'NumVideoDecoders': 1,
    'LCDsupport': False,
}
