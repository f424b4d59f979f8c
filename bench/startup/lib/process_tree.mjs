// The launcher's process tree read from /proc: its processes, the CPU time they used and their
// memory, by the web engine's process type.
import { readFileSync, readdirSync } from 'node:fs';

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Every process's children, from the parent links of /proc.
function childrenByParent() {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // the process ended meanwhile
    }
  }
  return children;
}

/** The process and every process under it, but those under a process `skip` accepts. */
export function processTree(root, skip = () => false) {
  const children = childrenByParent();
  const tree = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    if (pid !== root && skip(pid)) continue;
    tree.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return tree;
}

const commandLine = (pid) => readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' ');

/** A process's engine type ("renderer", "gpu-process", "zygote"…), or "launcher" for the launcher. */
export function processType(pid) {
  return /--type=([\w-]+)/.exec(commandLine(pid))?.[1] ?? 'launcher';
}

/** Whether a process is a game the launcher started (a Java virtual machine), not the launcher. */
export function isGame(pid) {
  try {
    return /(^|\/)java /.test(commandLine(pid));
  } catch {
    return false;
  }
}

// The CPU time (user + system, in ms) the tree has used so far, by engine process type.
function treeCpu(root, skip) {
  const tick = 1000 / 100; // USER_HZ
  const byType = {};
  for (const pid of processTree(root, skip)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const type = processType(pid);
      byType[type] = (byType[type] ?? 0) + (Number(fields[11]) + Number(fields[12])) * tick;
    } catch {
      // the process ended meanwhile
    }
  }
  return byType;
}

/** The share of one core the tree used over `ms`, by process type and in all (`total`). */
export async function cpuShare(root, ms, skip = () => false) {
  const before = treeCpu(root, skip);
  await pause(ms);
  const after = treeCpu(root, skip);
  const share = { total: 0 };
  for (const [type, used] of Object.entries(after)) {
    share[type] = (used - (before[type] ?? 0)) / ms;
    share.total += share[type];
  }
  return share;
}

/** The sums of RSS and PSS over the tree, in MiB, how many processes it holds and each one's. */
export function treeMemory(root) {
  let rss = 0;
  let pss = 0;
  const pids = processTree(root);
  const each = [];
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const own = { rss: Number(/^Rss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0), pss: Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0) };
      rss += own.rss;
      pss += own.pss;
      each.push(`${processType(pid)} ${Math.round(own.rss / 1024)}/${Math.round(own.pss / 1024)}`);
    } catch {
      // the process ended meanwhile
    }
  }
  return { rss: rss / 1024, pss: pss / 1024, processes: pids.length, each: each.join(', ') };
}
