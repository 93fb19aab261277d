"""Text translation through the catalogue service's translation call."""
import requests

from .. import settings

TIMEOUT = (3.05, 10)


def translate(text, target, source='auto'):
    """text in the target language; the text unchanged when the target is
    empty or the service cannot translate it."""
    if not text or not target or target == 'donttranslate':
        return text
    try:
        reply = requests.get(settings.api_base() + 'translate.json',
                             params={'text': text, 'source': source,
                                     'target': target},
                             timeout=TIMEOUT)
        if reply.status_code != 200:
            return text
        result = reply.json().get('text')
    except (requests.RequestException, ValueError, AttributeError):
        return text
    if isinstance(result, unicode):
        return result.encode('utf-8')
    return result if isinstance(result, str) and result else text
