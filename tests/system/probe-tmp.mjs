import { startWorld } from './lib/index.mjs';
import { settleStartup } from './lib/keys-support.mjs';
import { writeStore } from './lib/dictation-support.mjs';
import { generateRecords, ONBOARDED } from './lib/list-pages-support.mjs';
import fs from 'node:fs';
const world = await startWorld({ tray: true });
try {
  const recs = generateRecords({ transcriptions: 250000, sessions: 20000, transforms: 20000 });
  writeStore(world, { settings: ONBOARDED, ...recs });
  for (let i = 0; i < 2; i++) {
    const app = await world.launchApp();
    await settleStartup(app);
    const marks = await app.pages.main.evaluate(() => performance.getEntriesByType('mark').map((m) => `${m.name} ${Math.round(m.startTime)}`));
    console.log(marks.join(' | '));
    const pids = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d));
    for (const p of pids) { try { const st = fs.readFileSync(`/proc/${p}/stat`,'utf8'); const f = st.slice(st.lastIndexOf(')')+2).split(' '); let q=Number(p), ok=false; for (let k=0;k<6&&q>1;k++){ if(q===app.pid){ok=true;break;} const s2=fs.readFileSync(`/proc/${q}/stat`,'utf8'); q=Number(s2.slice(s2.lastIndexOf(')')+2).split(' ')[1]); } if(ok){ const r=fs.readFileSync(`/proc/${p}/smaps_rollup`,'utf8'); const cmd=fs.readFileSync(`/proc/${p}/cmdline`,'utf8').split('\0').find(a=>a.startsWith('--type='))??'host'; console.log(p, cmd, /^Pss:\s+(\d+)/m.exec(r)[1]); } } catch {} }
    await app.stop();
  }
} finally { await world.teardown(); }
