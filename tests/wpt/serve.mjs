// Serves the web-platform-tests selection over HTTPS for the engine test:
// the test pages (the window form of .any.js and .window.js tests), the
// static files with wptserve's .sub. substitution, .headers files and a few
// pipes, Node versions of the xhr/resources handlers (handlers.mjs), and the
// fetch/api resources through undici's resource server, started as a child.
//
//   node serve.mjs [--port 443] [--port2 8443]
// Certificate and key come from LUMORA_SIM_CERT and LUMORA_SIM_KEY. Prints
// one line "ready {...}" with the pages' base address and the test pages
// once every listener is up.
import { fork } from 'node:child_process'
import { randomUUID } from 'node:crypto'
import { once } from 'node:events'
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs'
import { request as httpRequest } from 'node:http'
import { createServer } from 'node:https'
import { dirname, extname, join, normalize } from 'node:path'
import process from 'node:process'
import { setTimeout as sleep } from 'node:timers/promises'
import { fileURLToPath } from 'node:url'
import { handlers as xhrHandlers } from './handlers.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const root = join(here, 'fixtures/wpt')
const args = process.argv.slice(2)
const option = (name, fallback) => {
  const at = args.indexOf(name)
  return at >= 0 ? args[at + 1] : fallback
}
const ports = [parseInt(option('--port', '443')), parseInt(option('--port2', '8443'))]

// Names that resolve to loopback inside scripts/sim-env. The pages come
// from a web host of the service (the program's bridge answers only those),
// under the folder /lumora-api.test/, so that an address relative to the page
// contains the API domain followed by "/", as the hook's routing test wants;
// the API domain's names make cross-origin requests that it routes too.
const names = {
  host: 'app.lumora.test',
  www: 'devaw.lumora-api.test',
  www1: 'aw.lumora-api.test',
  www2: 'devgw.lumora-api.test',
  alt: 'outside.test',
  altWww2: 'www.outside.test'
}
const elided = (port) => (port === 443 ? '' : ':' + port)
const origin = `https://${names.host}${elided(ports[0])}`
const routedFolder = '/lumora-api.test'

// The selection: the window form of every test under these folders.
const folders = ['fetch/api/abort', 'fetch/api/basic', 'fetch/api/redirect', 'fetch/api/response', 'xhr', 'xhr/formdata']

function metaOf (text) {
  const meta = []
  for (const line of text.split('\n')) {
    const m = /^\/\/ META: (\w+)=(.*)$/.exec(line.trim())
    if (m) meta.push([m[1], m[2].trim()])
    else if (line.trim() && !line.trim().startsWith('//')) break
  }
  return meta
}

function listPages () {
  const pages = []
  for (const folder of folders) {
    for (const name of readdirSync(join(root, folder)).sort()) {
      const path = `${folder}/${name}`
      if (!statSync(join(root, path)).isFile()) continue
      if (/\.(any|window)\.js$/.test(name)) {
        const meta = metaOf(readFileSync(join(root, path), 'utf8'))
        const globals = meta.filter(([k]) => k === 'global').map(([, v]) => v.split(',')).flat()
        if (name.endsWith('.any.js') && globals.length && !globals.includes('window')) continue
        const variants = meta.filter(([k]) => k === 'variant').map(([, v]) => v)
        const long = meta.some(([k, v]) => k === 'timeout' && v === 'long')
        for (const variant of variants.length ? variants : ['']) {
          pages.push({ path: '/' + path.replace(/\.js$/, '.html') + variant, long })
        }
      } else if (/\.html?$/.test(name) && !/-manual\.html?$/.test(name)) {
        const text = readFileSync(join(root, path), 'utf8')
        if (!text.includes('/resources/testharness.js')) continue
        pages.push({ path: '/' + path, long: /<meta name=["']?timeout["']? content=["']?long/.test(text) })
      }
    }
  }
  return pages
}

// wptserve's {{...}} substitution for the values these tests use.
function substitute (text, url, req) {
  return text.replace(/\{\{([^}]*)\}\}/g, (whole, expression) => {
    const e = expression.trim()
    let m
    if (e === 'host') return names.host
    if ((m = /^domains\[(\w*)\]$/.exec(e))) return m[1] ? names[m[1]] ?? whole : names.host
    if ((m = /^hosts\[alt\]\[(\w*)\]$/.exec(e))) return m[1] === 'www2' ? names.altWww2 : names.alt
    if ((m = /^hosts\[\]\[(\w*)\]$/.exec(e))) return m[1] ? names[m[1]] ?? whole : names.host
    // Only HTTPS listens; the http ports are the same listeners.
    if ((m = /^ports\[(?:http|https|h2)\]\[(\d)\]$/.exec(e))) return String(ports[parseInt(m[1])] ?? ports[0])
    if ((m = /^GET\[([^\]]*)\]$/.exec(e))) return url.searchParams.get(m[1]) ?? ''
    if ((m = /^headers\[([^\]]*)\]$/.exec(e))) return req.headers[m[1].toLowerCase()] ?? ''
    if ((m = /^location\[(\w+)\]$/.exec(e))) {
      const parts = { host: url.host, hostname: url.hostname, port: url.port || '443', scheme: 'https', path: url.pathname,
        pathname: url.pathname, query: url.search, server: `${url.protocol}//${url.host}`, href: url.href }
      return parts[m[1]] ?? whole
    }
    if (e === 'uuid()') return randomUUID()
    return whole
  })
}

// get-host-info as these tests need it here: every origin HTTPS, the remote
// host a name that resolves.
function hostInfo (url, req) {
  const text = readFileSync(join(root, 'common/get-host-info.sub.js'), 'utf8')
    .replace("('www1.' + ORIGINAL_HOST)", "'{{domains[www1]}}'")
    .replaceAll("'http://'", "'https://'")
    .replaceAll('== "80"', '== "443"')
  return substitute(text, url, req)
}

const types = {
  '.html': 'text/html', '.htm': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.json': 'application/json', '.txt': 'text/plain', '.xml': 'application/xml', '.xhtml': 'application/xhtml+xml',
  '.gif': 'image/gif', '.jpg': 'image/jpeg', '.png': 'image/png', '.css': 'text/css', '.svg': 'image/svg+xml'
}

const shimTag = '<script src="/__wpt/shim.js"></script>'
// The shim runs before anything of the page's own.
function withShim (html) {
  const doctype = /^(\uFEFF?\s*<!doctype[^>]*>)/i.exec(html)
  return doctype ? doctype[1] + shimTag + html.slice(doctype[1].length) : shimTag + html
}

function anyWrapper (path) {
  const script = path.replace(/\.html$/, '.js')
  const meta = metaOf(readFileSync(join(root, script), 'utf8'))
  let html = '<!doctype html>\n<meta charset=utf-8>\n'
  for (const [k, v] of meta) {
    if (k === 'title') html += `<title>${v}</title>\n`
    if (k === 'timeout' && v === 'long') html += '<meta name="timeout" content="long">\n'
  }
  html += '<script>self.GLOBAL = { isWindow: function () { return true; }, isWorker: function () { return false; },' +
    ' isShadowRealm: function () { return false; } };</script>\n'
  html += '<script src="/resources/testharness.js"></script>\n<script src="/resources/testharnessreport.js"></script>\n'
  for (const [k, v] of meta) if (k === 'script') html += `<script src="${v}"></script>\n`
  html += `<div id=log></div>\n<script src="/${script}"></script>\n`
  return html
}

function headersFile (file) {
  const headers = []
  for (const candidate of [join(dirname(file), '__dir__.headers'), file + '.headers']) {
    if (!existsSync(candidate)) continue
    for (const line of readFileSync(candidate, 'utf8').split(/\r?\n/)) {
      const at = line.indexOf(':')
      if (at > 0) headers.push([line.slice(0, at).trim(), line.slice(at + 1).trim()])
    }
  }
  return headers
}

// The pipes these tests use: sub, status(n), header(name,value[,append]),
// trickle(n:dS:rN...).
function parsePipes (spec) {
  const pipes = []
  const re = /(\w+)(?:\(((?:[^()\\]|\\.)*)\))?\|?/g
  let m
  while ((m = re.exec(spec)) && m[0]) pipes.push({ name: m[1], args: m[2] === undefined ? [] : m[2].split(/(?<!\\),/).map((a) => a.replace(/\\(.)/g, '$1')) })
  return pipes
}

async function trickle (res, body, pattern) {
  const tokens = pattern.split(':')
  let offset = 0
  const steps = []
  for (const token of tokens) {
    const r = /^r(\d+)$/.exec(token)
    if (r) {
      const last = steps.slice(-parseInt(r[1]))
      for (let i = 0; i < 1000 && offset < body.length; i++) {
        for (const step of last) await step()
      }
      break
    }
    const step = token.startsWith('d')
      ? () => sleep(parseFloat(token.slice(1)) * 1000)
      : () => {
          res.write(body.subarray(offset, offset + parseInt(token)))
          offset += parseInt(token)
        }
    steps.push(step)
    await step()
  }
  if (offset < body.length) res.write(body.subarray(offset))
  res.end()
}

async function serveFile (req, res, url, file, path) {
  let body = readFileSync(file)
  const headers = [['Content-Type', types[extname(file)] ?? 'application/octet-stream'], ...headersFile(file)]
  const pipes = parsePipes(url.searchParams.get('pipe') ?? '')
  const html = /\.html?$/.test(file)
  if (/\.sub\./.test(path) || pipes.some((p) => p.name === 'sub')) body = Buffer.from(substitute(body.toString('utf8'), url, req))
  if (html) body = Buffer.from(withShim(body.toString('utf8')))
  let status = 200
  for (const pipe of pipes) {
    if (pipe.name === 'status') status = parseInt(pipe.args[0])
    if (pipe.name === 'header') {
      const [name, value, append] = pipe.args
      if (append === 'True') headers.push([name, value])
      else headers.splice(0, headers.length, ...headers.filter(([n]) => n.toLowerCase() !== name.toLowerCase()), [name, value])
    }
  }
  res.statusCode = status
  for (const [name, value] of headers) {
    const current = res.getHeader(name)
    res.setHeader(name, current === undefined ? value : [].concat(current, value))
  }
  const slow = pipes.find((p) => p.name === 'trickle')
  if (slow) return trickle(res, body, slow.args[0] ?? '')
  res.end(body)
}

// undici's resource server for the fetch/api resources (and the few xhr ones
// it knows), over plain HTTP on loopback.
// Started again should it ever end.
let undici
let undiciUrl
async function startUndici () {
  undici = fork(join(here, 'resource_server.mjs'), [], { stdio: ['ignore', 'ignore', 'inherit', 'ipc'] })
  undici.on('exit', () => {
    if (!stopping) undiciReady = startUndici()
  })
  const [message] = await once(undici, 'message')
  undiciUrl = message.server
}
let stopping = false
let undiciReady = startUndici()
await undiciReady
process.on('exit', () => {
  stopping = true
  undici.kill()
})
for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => process.exit(0))

async function proxy (req, res, url, body) {
  await undiciReady
  const target = new URL(inTree(url.pathname) + url.search, undiciUrl)
  // A connection per request: a kept-alive one may be closed by the other
  // side just as a request goes out on it.
  const forward = httpRequest(target, { method: req.method, headers: req.headers, agent: false }, (answer) => {
    res.writeHead(answer.statusCode, answer.statusMessage, answer.rawHeaders)
    answer.pipe(res)
    answer.on('error', () => res.destroy())
  })
  forward.on('error', () => res.destroy())
  forward.end(body)
}

class Stash extends Map {
  take (key) {
    const value = this.get(key)
    this.delete(key)
    return value
  }

  put (key, value) { this.set(key, value) }
}
const stash = new Stash()
const ported = xhrHandlers(root)
const shim = readFileSync(join(here, 'shim.js'))
const report = readFileSync(join(here, 'report.js'))

// Every file is served both at its own path and under the routed folder.
function inTree (pathname) {
  return pathname === routedFolder || pathname.startsWith(routedFolder + '/') ? pathname.slice(routedFolder.length) || '/' : pathname
}

async function handle (req, res) {
  const url = new URL(req.url, `https://${req.headers.host ?? names.host}`)
  const chunks = []
  for await (const chunk of req) chunks.push(chunk)
  const body = Buffer.concat(chunks)
  const path = normalize(decodeURIComponent(inTree(url.pathname))).replace(/^\/+/, '')
  if (path.startsWith('..')) return res.writeHead(403).end()

  if (path === '__wpt/pages') return res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(listPages()))
  if (path === '__wpt/shim.js') return res.writeHead(200, { 'Content-Type': 'text/javascript' }).end(shim)
  if (path === '__wpt/blank.html') return res.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><title>blank</title>')
  if (path === 'resources/testharnessreport.js') return res.writeHead(200, { 'Content-Type': 'text/javascript' }).end(report)
  if (path === 'common/get-host-info.sub.js') {
    return res.writeHead(200, { 'Content-Type': 'text/javascript' }).end(hostInfo(url, req))
  }
  if (path.startsWith('xhr/resources/') && ported[path.slice('xhr/resources/'.length)]) {
    return ported[path.slice('xhr/resources/'.length)](req, res, url, body, stash)
  }
  if (path.endsWith('.asis') && existsSync(join(root, path))) {
    // A whole answer, head included, as the file has it.
    res.socket.write(readFileSync(join(root, path), 'latin1').replace(/\r?\n/g, '\r\n') + '\r\n', 'latin1')
    return res.socket.end()
  }
  if (path.endsWith('.py')) return proxy(req, res, url, body)
  if (/\.(any|window)\.html$/.test(path) && existsSync(join(root, path.replace(/\.html$/, '.js')))) {
    return res.writeHead(200, { 'Content-Type': 'text/html' }).end(withShim(anyWrapper(path)))
  }
  const file = join(root, path)
  if (existsSync(file) && statSync(file).isFile()) return serveFile(req, res, url, file, path)
  res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found')
}

const tls = { cert: readFileSync(process.env.LUMORA_SIM_CERT), key: readFileSync(process.env.LUMORA_SIM_KEY) }
for (const port of ports) {
  const server = createServer({ ...tls, joinDuplicateHeaders: true, requestTimeout: 0, keepAliveTimeout: 60000 }, (req, res) => {
    handle(req, res).catch((error) => {
      console.error('wpt server:', req.url, error)
      if (!res.headersSent) res.writeHead(500).end(String(error))
      else res.destroy()
    })
  })
  server.on('clientError', (error, socket) => socket.destroy(error))
  server.listen(port, '127.0.0.1')
  await once(server, 'listening')
}
console.log('ready ' + JSON.stringify({ base: origin + routedFolder, ports, pages: listPages() }))
