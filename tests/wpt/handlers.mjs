// Node versions of the xhr/resources/*.py handlers the selected tests use,
// written from what each Python handler answers. A handler gets the request,
// the response, the parsed address, the request body and the shared stash.
import { readFileSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'

const origin = (req) => req.headers.origin ?? ''
const q = (url, name, fallback) => (url.searchParams.has(name) ? url.searchParams.get(name) : fallback)
const rawQuery = (url) => url.search.slice(1)

// A whole answer written to the socket as is (the handlers that control the
// header block themselves).
function raw (res, text) {
  res.socket.write(text)
  res.socket.end()
}

function send (res, status, headers, body = '', statusText) {
  res.statusCode = status
  if (statusText !== undefined) res.statusMessage = statusText
  for (const [name, value] of headers) {
    if (value === undefined || value === null) continue
    const current = res.getHeader(name)
    res.setHeader(name, current === undefined ? value : [].concat(current, value))
  }
  res.end(body)
}

// The first value of each field of a url-encoded or multipart form body.
function formFields (req, body) {
  const type = req.headers['content-type'] ?? ''
  const fields = new Map()
  const boundary = /boundary=(?:"([^"]+)"|([^;]+))/.exec(type)
  if (type.startsWith('multipart/form-data') && boundary) {
    for (const part of body.toString('latin1').split('--' + (boundary[1] ?? boundary[2]))) {
      const at = part.indexOf('\r\n\r\n')
      const name = /name="([^"]*)"/.exec(part.slice(0, at))
      if (at < 0 || !name || fields.has(name[1])) continue
      fields.set(name[1], part.slice(at + 4).replace(/\r\n$/, ''))
    }
  } else {
    for (const [name, value] of new URLSearchParams(body.toString('utf8'))) if (!fields.has(name)) fields.set(name, value)
  }
  return fields
}

export function handlers (root) {
  const resources = join(root, 'xhr/resources')
  return {
    'content.py': (req, res, url, body) => {
      const charset = url.searchParams.has('response_charset_label')
        ? ';charset=' + url.searchParams.get('response_charset_label')
        : ''
      send(res, 200, [
        ['Content-type', 'text/plain' + charset],
        ['X-Request-Method', req.method],
        ['X-Request-Query', rawQuery(url) || 'NO'],
        ['X-Request-Content-Length', req.headers['content-length'] ?? 'NO'],
        ['X-Request-Content-Type', req.headers['content-type'] ?? 'NO']
      ], url.searchParams.has('content') ? url.searchParams.get('content') : body)
    },
    'delay.py': async (req, res, url) => {
      await sleep(parseFloat(q(url, 'ms', '500')))
      send(res, 200, [['Access-Control-Allow-Origin', '*'], ['Access-Control-Allow-Methods', 'YO'],
        ['Content-type', 'text/plain']], 'TEST_DELAY')
    },
    'status.py': (req, res, url) => {
      send(res, parseInt(q(url, 'code', '200')), [['Content-Type', q(url, 'type', '')],
        ['X-Request-Method', req.method]], q(url, 'content', ''), q(url, 'text', 'OMG'))
    },
    'redirect.py': async (req, res, url) => {
      const code = parseInt(q(url, 'code', '302'))
      let location = q(url, 'location', url.pathname + '?followed')
      if (location && location.startsWith('redirect.py')) location += '&code=' + code
      if (url.searchParams.has('delay')) await sleep(parseFloat(url.searchParams.get('delay')))
      if (url.searchParams.has('followed')) send(res, 200, [['Content-Type', 'text/plain']], 'MAGIC HAPPENED')
      else send(res, code, [['Location', location]], 'TEST', 'WEBSRT MARKETING')
    },
    'echo-request-headers.py': (req, res, url) => {
      const headers = []
      if (url.searchParams.has('cors')) {
        headers.push(['Access-Control-Allow-Origin', '*'], ['Access-Control-Allow-Credentials', 'true'],
          ['Access-Control-Allow-Methods', 'GET, POST, PUT, FOO'], ['Access-Control-Allow-Headers', 'x-test, x-foo'],
          ['Access-Control-Expose-Headers', 'x-request-method, x-request-content-type, x-request-query, x-request-content-length'])
      }
      headers.push(['content-type', 'text/plain'])
      const filterValue = q(url, 'filter_value', '')
      const filterName = q(url, 'filter_name', '').toLowerCase()
      let result = ''
      for (let i = 0; i < req.rawHeaders.length; i += 2) {
        const [name, value] = [req.rawHeaders[i], req.rawHeaders[i + 1]]
        if (filterValue) {
          if (value === filterValue) result += name + ','
        } else if (name.toLowerCase() === filterName) {
          result += name + ': ' + value + '\n'
        }
      }
      send(res, 200, headers, result)
    },
    'trickle.py': async (req, res, url) => {
      const chunk = 'TEST_TRICKLE\n'
      const delay = parseFloat(q(url, 'ms', '500'))
      const count = parseInt(q(url, 'count', '50'))
      if (url.searchParams.has('specifylength')) res.setHeader('Content-Length', count * chunk.length)
      await sleep(delay)
      res.setHeader('Content-type', 'text/plain')
      res.flushHeaders()
      await sleep(delay)
      for (let i = 0; i < count && !res.destroyed; i++) {
        res.write(chunk)
        await sleep(delay)
      }
      res.end()
    },
    'headers.py': (req, res) => {
      send(res, 200, [['Content-Type', 'text/plain'], ['X-Custom-Header', 'test'], ['Set-Cookie', 'test'],
        ['Set-Cookie2', 'test'], ['X-Custom-Header-Empty', ''], ['X-Custom-Header-Comma', ['1', '2']],
        ['X-Custom-Header-Bytes', Buffer.from('…', 'utf8').toString('latin1')]], 'TEST')
    },
    'access-control-basic-allow.py': (req, res) => {
      send(res, 200, [['Content-Type', 'text/plain'], ['Access-Control-Allow-Credentials', 'true'],
        ['Access-Control-Allow-Origin', origin(req)]], 'PASS: Cross-domain access allowed.')
    },
    'access-control-basic-allow-no-credentials.py': (req, res) => {
      send(res, 200, [['Content-Type', 'text/plain'], ['Access-Control-Allow-Origin', origin(req)]],
        'PASS: Cross-domain access allowed.')
    },
    'access-control-basic-allow-star.py': (req, res) => {
      send(res, 200, [['Content-Type', 'text/plain'], ['Access-Control-Allow-Origin', '*']],
        'PASS: Cross-domain access allowed.')
    },
    'access-control-basic-denied.py': (req, res) => {
      send(res, 200, [['Cache-Control', 'no-store'], ['Content-Type', 'text/plain']], 'FAIL: Cross-domain access allowed.')
    },
    'access-control-origin-header.py': (req, res) => {
      send(res, 200, [['Content-Type', 'text/plain'], ['Cache-Control', 'no-cache, no-store'],
        ['Access-Control-Allow-External', 'true'], ['Access-Control-Allow-Origin', '*']],
      'PASS: Cross-domain access allowed.\nHTTP_ORIGIN: ' + origin(req))
    },
    'access-control-basic-put-allow.py': (req, res, url, body) => {
      const allow = [['Content-Type', 'text/plain'], ['Access-Control-Allow-Credentials', 'true']]
      if (req.method === 'OPTIONS') {
        send(res, 200, [...allow, ['Access-Control-Allow-Methods', 'PUT'], ['Access-Control-Allow-Origin', origin(req)]])
      } else if (req.method === 'PUT') {
        send(res, 200, [...allow, ['Access-Control-Allow-Origin', origin(req)]],
          Buffer.concat([Buffer.from('PASS: Cross-domain access allowed.\n'), body]))
      } else {
        send(res, 200, [['Content-Type', 'text/plain']], 'Wrong method: ' + req.method)
      }
    },
    'access-control-basic-options-not-supported.py': (req, res) => {
      const headers = [['Cache-Control', 'no-store']]
      if (req.method === 'OPTIONS') return send(res, 400, headers)
      if (!('origin' in req.headers)) return send(res, 500, headers)
      send(res, 200, [...headers, ['Access-Control-Allow-Credentials', 'true'], ['Access-Control-Allow-Origin', origin(req)]])
    },
    'access-control-preflight-denied.py': (req, res, url, body, stash) => {
      const headers = [['Cache-Control', 'no-store'], ['Access-Control-Allow-Origin', origin(req)],
        ['Access-Control-Max-Age', '1']]
      const token = q(url, 'token', null)
      const state = stash.take(token) || 'Uninitialized'
      const command = q(url, 'command', null)
      const fail = (message) => send(res, 400, headers, 'FAIL: ' + message)
      if (command === 'reset') {
        if (req.method === 'GET') {
          stash.put(token, '')
          send(res, 200, headers, 'Server state reset')
        } else {
          fail('Invalid Method.')
        }
      } else if (state === 'Uninitialized') {
        if (req.method === 'OPTIONS') {
          stash.put(token, 'Denied')
          send(res, 200, headers, 'This request should not be displayed.')
        } else {
          fail(state)
        }
      } else if (state === 'Denied') {
        if (req.method === 'GET' && command === 'complete') {
          stash.put(token, '')
          send(res, 200, headers, 'Request successfully blocked.')
        } else {
          stash.put(token, 'Deny Ignored')
          fail('The request was not denied.')
        }
      } else {
        stash.put(token, '')
        fail(state === 'Deny Ignored' ? state : 'Unknown Error.')
      }
    },
    'redirect-cors.py': (req, res, url) => {
      const location = url.searchParams.get('location')
      const headers = []
      let status = 200
      if (req.method === 'OPTIONS') {
        if (url.searchParams.has('redirect_preflight')) {
          status = 302
          headers.push(['Location', location])
        }
        headers.push(['Access-Control-Allow-Methods', 'GET'], ['Access-Control-Max-Age', '1'])
      } else if (req.method === 'GET') {
        status = 302
        headers.push(['Location', location])
      }
      if (url.searchParams.has('allow_origin')) headers.push(['Access-Control-Allow-Origin', origin(req)])
      if (url.searchParams.has('allow_header')) headers.push(['Access-Control-Allow-Headers', url.searchParams.get('allow_header')])
      send(res, status, headers)
    },
    'reset-token.py': (req, res, url, body, stash) => {
      stash.put(url.searchParams.get('token'), '')
      send(res, 200, [['Access-Control-Allow-Origin', origin(req)]], 'PASS')
    },
    'infinite-redirects.py': (req, res, url) => {
      const here = `${url.protocol}//${url.host}${url.pathname}`
      const page = q(url, 'page', null) === 'alternate' ? 'default' : 'alternate'
      let type = q(url, 'type', null) === '301' ? 301 : 302
      let mix = 0
      if (q(url, 'mix', null) === '1') {
        mix = 1
        type = type === 301 ? 302 : 301
      }
      const next = `${here}?page=${page}&type=${type}&mix=${mix}`
      send(res, 301, [['Cache-Control', 'no-cache'], ['Pragma', 'no-cache'], ['Location', next]],
        'Hello guest. You have been redirected to ' + next)
    },
    'echo-headers.py': (req, res) => {
      let content = ''
      for (let i = 0; i < req.rawHeaders.length; i += 2) content += `${req.rawHeaders[i]}: ${req.rawHeaders[i + 1]}\n`
      raw(res, `HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: ${Buffer.byteLength(content)}\r\n` +
        `Connection: close\r\n\r\n${content}`)
    },
    'corsenabled.py': async (req, res, url, body) => {
      const headers = [['Access-Control-Allow-Origin', '*'], ['Access-Control-Allow-Credentials', 'true'],
        ['Access-Control-Allow-Methods', 'GET, POST, PUT, FOO'], ['Access-Control-Allow-Headers', 'x-test, x-foo'],
        ['Access-Control-Expose-Headers',
          'x-request-method, x-request-content-type, x-request-query, x-request-content-length, x-request-data']]
      if (url.searchParams.has('delay')) await sleep(parseInt(url.searchParams.get('delay')) * 1000)
      if (url.searchParams.has('safelist_content_type')) headers.push(['Access-Control-Allow-Headers', 'content-type'])
      headers.push(['X-Request-Method', req.method], ['X-Request-Query', rawQuery(url) || 'NO'],
        ['X-Request-Content-Length', req.headers['content-length'] ?? 'NO'],
        ['X-Request-Content-Type', req.headers['content-type'] ?? 'NO'], ['X-Request-Data', body.toString('latin1')])
      send(res, 200, headers, 'Test')
    },
    'chunked.py': (req, res) => {
      const chunks = ['First chunk\r\n', 'Second chunk\r\n', 'Yet another (third) chunk\r\n', 'Yet another (fourth) chunk\r\n']
      let text = 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Test-Me\r\nContent-Type: text/plain\r\n\r\n'
      for (const chunk of chunks) text += chunk.length.toString(16) + '\r\n' + chunk + '\r\n'
      raw(res, text + '0\r\nX-Test-Me: Trailer header value\r\n\r\n')
    },
    'echo-method.py': (req, res) => {
      raw(res, `HTTP/1.1 200 OK\r\nContent-type: text/plain\r\nContent-Length: ${req.method.length}\r\n\r\n${req.method}`)
    },
    'requri.py': (req, res, url) => {
      send(res, 200, [], url.searchParams.has('full') ? url.href : url.pathname)
    },
    'accept.py': (req, res) => send(res, 200, [['Content-Type', 'text/plain']], req.headers.accept ?? 'NO'),
    'accept-language.py': (req, res) => {
      send(res, 200, [['Content-Type', 'text/plain']], req.headers['accept-language'] ?? 'NO')
    },
    'echo-content-type.py': (req, res) => {
      send(res, 200, [['Content-Type', 'text/plain'], ['Connection', 'close']], req.headers['content-type'] ?? '')
    },
    'header-user-agent.py': (req, res) => {
      const headers = [['Access-Control-Allow-Origin', '*'], ['Access-Control-Max-Age', '0'],
        ['Access-Control-Allow-Headers', 'x-test']]
      const agent = req.headers['user-agent']
      if (req.method === 'OPTIONS') {
        if (!agent) return send(res, 400, headers, 'FAIL: User-Agent header missing in preflight request.')
        return send(res, 200, headers)
      }
      if (agent) send(res, 200, headers, 'PASS')
      else send(res, 400, headers, 'FAIL: User-Agent header missing in request')
    },
    'conditional.py': (req, res, url) => {
      const tag = q(url, 'tag', null)
      const date = q(url, 'date', '')
      const cors = q(url, 'cors', null)
      const headers = []
      if (req.method === 'OPTIONS') {
        return send(res, 200, [['Access-Control-Allow-Origin', '*'], ['Access-Control-Allow-Headers', 'IF-NONE-MATCH']])
      }
      if (tag) headers.push(['ETag', `"${tag}"`])
      else if (date) headers.push(['Last-Modified', date])
      if (cors) headers.push(['Access-Control-Allow-Origin', '*'])
      const match = req.headers['if-none-match']
      const modified = req.headers['if-modified-since']
      if ((match !== undefined && match === tag) || (modified !== undefined && modified === date)) {
        return send(res, 304, headers, '', 'SUPERCOOL')
      }
      if (!cors) headers.push(['Access-Control-Allow-Origin', '*'])
      headers.push(['Content-Type', 'text/plain'])
      send(res, 200, headers, 'MAYBE NOT')
    },
    // The value goes out exactly as given, even where a server library
    // would refuse it (a NUL, a leading space).
    'parse-headers.py': (req, res, url) => {
      const value = url.searchParams.has('my-custom-header') ? url.searchParams.get('my-custom-header') : null
      const head = value === null ? '' : `My-Custom-Header: ${value}\r\n`
      res.socket.write(Buffer.from(`HTTP/1.1 200 OK\r\n${head}Content-Length: 0\r\nConnection: close\r\n\r\n`, 'latin1'))
      res.socket.end()
    },
    'form.py': (req, res, url, body) => {
      const form = formFields(req, body)
      send(res, 200, [], `id:${form.get('id')};value:${form.get('value')};`)
    },
    // Fixed documents.
    'win-1252-xml.py': (req, res) => {
      send(res, 200, [['Content-type', 'application/xml;charset=windows-1252']], Buffer.from([0x3c, 0xff, 0x2f, 0x3e]))
    },
    'win-1252-html.py': (req, res) => send(res, 200, [['Content-type', 'text/html;charset=windows-1252']], Buffer.from([0xff])),
    'shift-jis-html.py': (req, res) => {
      send(res, 200, [['Content-type', 'text/html;charset=shift-jis']], Buffer.from([0x83, 0x65, 0x83, 0x58, 0x83, 0x67]))
    },
    'img-utf8-html.py': (req, res) => send(res, 200, [['Content-type', 'text/html;charset=utf-8']], '<img>foo'),
    'empty-div-utf8-html.py': (req, res) => {
      send(res, 200, [['Content-type', 'text/html;charset=utf-8']], '<!DOCTYPE html><div></div>')
    },
    'invalid-utf8-html.py': (req, res) => send(res, 200, [['Content-type', 'text/html;charset=utf-8']], Buffer.from([0xff])),
    'last-modified.py': (req, res) => {
      const file = join(resources, 'well-formed.xml')
      send(res, 200, [['Last-Modified', statSync(file).mtime.toUTCString()], ['Content-Type', 'application/xml']],
        readFileSync(file))
    }
  }
}
