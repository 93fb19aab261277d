"""Downloads from the box through lighttpd and filegate, as a person would
fetch them with curl."""
import socket
import urllib
import urllib2


def fetch(web_port, path):
    """One line on how fetching the box's file at path went."""
    if not web_port:
        return 'download: no web server'
    url = 'http://127.0.0.1:%d/sendfile/?filename=%s' % (web_port, urllib.quote(path))
    try:
        reply = urllib2.urlopen(url, timeout=10)
        body = reply.read()
        name = reply.info().getheader('Content-Disposition', '')
        return 'download: %d %s, %d bytes' % (reply.getcode(), name, len(body))
    except urllib2.HTTPError as e:
        return 'download: %d' % e.code
    except (urllib2.URLError, socket.error) as e:
        return 'download: failed (%s)' % e
