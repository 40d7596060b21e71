// Runs undici's resource server as serve.mjs's child. A handler there that
// throws (a request without a header it reads) loses that request only; the
// server, and the requests of the pages running beside it, go on.
import process from 'node:process'

const report = (error) => console.error('resource server:', error?.message ?? error)
process.on('uncaughtException', report)
process.on('unhandledRejection', report)
await import('./undici/server/server.mjs')
