"""Contract double of gt.core: translate(text, target, source) as a marked
"translation", "[target] text"."""
from .. import recorder


def translate(text, target, source='auto'):
    recorder.record('gt.core.translate', text, target, source)
    if isinstance(text, unicode):
        text = text.encode('utf-8')
    if not target or target == 'donttranslate':
        return text
    return '[%s] %s' % (target, text)
