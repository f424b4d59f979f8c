// A game server of the minecraft-protocol package on loopback, for the status ping tests.
// Usage: node status_server.js HOST MAX_PLAYERS JOINING_PLAYERS
// Prints "READY <port>" once the given number of offline players has joined through real
// clients of the same package; serves until its standard input closes.
const mc = require('minecraft-protocol')

const [host = '127.0.0.1', maxPlayers = '20', joining = '0'] = process.argv.slice(2)
const server = mc.createServer({ 'online-mode': false, host, port: 0, maxPlayers: Number(maxPlayers), motd: 'Quarn' })
const clients = []

server.on('listening', () => {
  const port = server.socketServer.address().port
  let joined = 0
  const ready = () => process.stdout.write(`READY ${port}\n`)
  if (Number(joining) === 0) return ready()
  server.on('playerJoin', () => {
    joined += 1
    if (joined === Number(joining)) ready()
  })
  for (let i = 0; i < Number(joining); i++) {
    clients.push(mc.createClient({ host, port, username: `Jugador${i}`, auth: 'offline', version: server.version }))
  }
})
server.on('error', (e) => {
  process.stderr.write(`server error: ${e}\n`)
  process.exit(1)
})

process.stdin.resume()
process.stdin.on('end', () => {
  for (const c of clients) c.end()
  server.close()
  process.exit(0)
})
