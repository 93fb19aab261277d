"""Text translation through the catalogue service's translation call."""
from .. import client
from .. import settings


def translate(text, target, source='auto'):
    """text (unicode or UTF-8) in the target language, as UTF-8; the text
    unchanged when the target is empty or the service cannot translate it."""
    text = client.utf8(text)
    if not text or not target or target == 'donttranslate':
        return text
    try:
        data = client.get_json(settings.api_base() + 'translate.json',
                               {'text': text, 'source': source,
                                'target': target})
    except client.CatalogueError:
        return text
    result = client.utf8(data.get('text'))
    return result if isinstance(result, str) and result else text
