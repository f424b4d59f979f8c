// A game server of the minecraft-protocol package on loopback, for the status ping tests.
// Usage: node status_server.js HOST MAX_PLAYERS JOINING_PLAYERS
// Prints "READY <port>" once the given number of offline players has joined through real
// clients of the same package; serves until its standard input closes.
const mc = require('minecraft-protocol')

const [host = '127.0.0.1', maxPlayers = '20', joining = '0'] = process.argv.slice(2)
// No keep-alive on either side: a player stays on however long a busy machine holds either process.
const server = mc.createServer({ 'online-mode': false, host, port: 0, maxPlayers: Number(maxPlayers), motd: 'Quarn', keepAlive: false })
const clients = []
let closing = false

server.on('listening', () => {
  const port = server.socketServer.address().port
  let joined = 0
  const ready = () => process.stdout.write(`READY ${port}\n`)
  if (Number(joining) === 0) return ready()
  server.on('playerJoin', () => {
    joined += 1
    if (joined === Number(joining)) ready()
  })
  // a player that leaves all the same joins again, and says why on the standard error
  const join = (i) => {
    const client = mc.createClient({ host, port, username: `Jugador${i}`, auth: 'offline', version: server.version, keepAlive: false })
    clients[i] = client
    client.on('error', (e) => process.stderr.write(`Jugador${i}: ${e}\n`))
    client.on('end', (reason) => {
      if (closing) return
      process.stderr.write(`Jugador${i} left (${reason}); joining again\n`)
      setTimeout(() => join(i), 100)
    })
  }
  for (let i = 0; i < Number(joining); i++) join(i)
})
server.on('error', (e) => {
  process.stderr.write(`server error: ${e}\n`)
  process.exit(1)
})

process.stdin.resume()
process.stdin.on('end', () => {
  closing = true
  for (const c of clients) c.end()
  server.close()
  process.exit(0)
})
