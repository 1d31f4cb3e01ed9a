// The web engine's downloads and file chooser in the main window: a page's
// download lands in the user's download folder ($XDG_DOWNLOAD_DIR, created
// when missing) and never overwrites a file already there; an
// <input type=file accept=".json"> opens the file chooser in that folder,
// and the file chosen there reaches the page. A download the user did not
// just ask for in the main window, past a handful a minute, or not a plain
// .json file is refused and logged.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startWorld, sleep, waitFor } from './lib/index.mjs';
import { settleStartup } from './lib/keys-support.mjs';
import { writeStore } from './lib/dictation-support.mjs';
import { clickElement, ONBOARDED, typeText } from './lib/list-pages-support.mjs';
import { suiteWorld } from './lib/suite.mjs';

describe('downloads and file chooser', { timeout: 240000 }, () => {
  let world;
  let app;
  let win;
  let folder;

  suiteWorld(
    () => startWorld({ tray: true }),
    async (started) => {
      world = started;
      folder = path.join(world.home.root, 'dl', 'Downloads here');
      writeStore(world, { settings: ONBOARDED });
      app = await world.launchApp({ extraEnv: { XDG_DOWNLOAD_DIR: folder } });
      await settleStartup(app);
      win = await world.x.findWindow('Corvane');
      await world.x.xdotool('windowmove', win, 0, 0);
    },
  );

  /** A download link in the page, clicked with the real pointer. */
  async function download(name, text) {
    await app.pages.main.evaluate(
      (n, t) => {
        document.querySelector('#probe-link')?.remove();
        const a = document.createElement('a');
        a.id = 'probe-link';
        a.textContent = 'download';
        a.download = n;
        a.href = URL.createObjectURL(new Blob([t], { type: 'application/json' }));
        a.style.cssText = 'position:fixed;top:120px;left:320px;z-index:99;color:#fff';
        document.body.appendChild(a);
      },
      name,
      text,
    );
    await clickElement(world, app, win, '#probe-link');
  }

  const contentOf = (name) =>
    waitFor(
      () => {
        try {
          return fs.readFileSync(path.join(folder, name), 'utf8') || null;
        } catch {
          return null;
        }
      },
      { what: `${name} in the download folder` },
    );

  test('a download lands in the folder, a second of the same name beside it', async () => {
    assert.equal(fs.existsSync(folder), false);
    await download('words.json', '["first"]');
    assert.equal(await contentOf('words.json'), '["first"]');
    await download('words.json', '["second"]');
    assert.equal(await contentOf('words (1).json'), '["second"]');
    assert.equal(fs.readFileSync(path.join(folder, 'words.json'), 'utf8'), '["first"]');
    assert.deepEqual(fs.readdirSync(folder).sort(), ['words (1).json', 'words.json']);
  });

  test('the file chooser opens in the download folder and hands the chosen file to the page', async () => {
    await app.pages.main.evaluate(() => {
      const input = document.createElement('input');
      input.type = 'file';
      input.accept = '.json';
      input.id = 'probe-input';
      input.style.cssText = 'position:fixed;top:180px;left:320px;z-index:99';
      input.onchange = async () => {
        window.__chosen = {
          name: input.files[0].name,
          text: await input.files[0].text(),
        };
      };
      document.body.appendChild(input);
    });
    await clickElement(world, app, win, '#probe-input');
    const dialog = await world.x.findWindow('Open');
    await world.x.waitMapped(dialog);
    // The chooser opens in the download folder: the bare name is enough.
    await typeText(world, 'words.json');
    await world.x.key('Return');
    const chosen = await waitFor(() => app.pages.main.evaluate(() => window.__chosen ?? null), {
      what: 'the chosen file in the page',
    });
    assert.deepEqual(chosen, { name: 'words.json', text: '["first"]' });
    await world.x.waitUnmapped(dialog);
  });
});

describe('downloads the pages may not start', { timeout: 240000 }, () => {
  let world;
  let app;
  let win;
  let folder;

  suiteWorld(
    () => startWorld({ tray: true }),
    async (started) => {
      world = started;
      folder = path.join(world.home.root, 'Downloads');
      writeStore(world, { settings: ONBOARDED });
      app = await world.launchApp({ extraEnv: { XDG_DOWNLOAD_DIR: folder } });
      await settleStartup(app);
      win = await world.x.findWindow('Corvane');
      await world.x.xdotool('windowmove', win, 0, 0);
    },
  );

  /** In a page: saves each name through a download link, clicked by script. */
  const scriptedDownloads = (page, names) =>
    app.pages[page].evaluate((list) => {
      for (const name of list) {
        const a = document.createElement('a');
        a.download = name;
        a.href = URL.createObjectURL(new Blob(['{}'], { type: 'application/json' }));
        document.body.appendChild(a);
        a.click();
        a.remove();
      }
    }, names);

  const saved = () => (fs.existsSync(folder) ? fs.readdirSync(folder).sort() : []);
  // The engine's threads write to the same stream: a line of theirs left
  // unfinished may come before ours on the same line.
  const REFUSED = 'Corvane: download refused: ';
  const refusals = () =>
    app
      .stderr()
      .split('\n')
      .filter((l) => l.includes(REFUSED))
      .map((l) => l.slice(l.indexOf(REFUSED)));

  test('a download no click asked for is refused, from the main page and the overlay alike', async () => {
    await scriptedDownloads('main', ['words.json']);
    await scriptedDownloads('overlay', ['words.json']);
    await waitFor(() => refusals().length >= 2, { what: 'two refusals on stderr' });
    await sleep(1000);
    assert.deepEqual(saved(), []);
    assert.deepEqual(refusals(), [
      'Corvane: download refused: no click or key press in the main window within the last 5 seconds',
      'Corvane: download refused: only the main window may save files',
    ]);
  });

  test('after a real click: plain .json names only, a handful a minute, and never from the overlay', async () => {
    const before = refusals().length;
    // A button in the main page whose click saves a batch of files.
    await app.pages.main.evaluate(() => {
      const b = document.createElement('button');
      b.id = 'probe-export';
      b.textContent = 'export';
      b.style.cssText = 'position:fixed;top:120px;left:320px;z-index:99';
      b.onclick = () => {
        window.__exportClicks = (window.__exportClicks ?? 0) + 1;
        const names = window.__nextBatch ?? [
          '.bashrc.json',
          '-rf.json',
          'evil\u202enosj.exe',
          'notes.txt',
          '-rf',
          'a\u200b.json',
          'b.json',
          'c.json',
        ];
        // One download at a time, well within the click's few seconds: the
        // engine loses one now and then of several started in the same task.
        names.forEach((name, i) =>
          setTimeout(() => {
            const a = document.createElement('a');
            a.download = name;
            a.href = URL.createObjectURL(new Blob([name], { type: 'application/json' }));
            document.body.appendChild(a);
            a.click();
            a.remove();
          }, i * 100),
        );
      };
      document.body.appendChild(b);
    });
    // A pointer click under a shared X server is lost now and then; only a
    // click the button saw counts, so a lost one is simply made again.
    const clickExport = async () => {
      const clicks = () => app.pages.main.evaluate(() => window.__exportClicks ?? 0);
      const was = await clicks();
      for (let attempt = 0; attempt < 3; attempt++) {
        await clickElement(world, app, win, '#probe-export');
        try {
          await waitFor(async () => (await clicks()) > was, {
            timeoutMs: 1500,
            what: 'the export click',
          });
          return;
        } catch {
          // lost: click again
        }
      }
      throw new Error('the export button never saw a click');
    };
    await clickExport();
    await scriptedDownloads('overlay', ['overlay.json']);
    const expected = ['a.json', 'b.json', 'bashrc.json', 'c.json', 'rf.json'];
    await waitFor(() => saved().length >= expected.length, {
      what: 'the accepted downloads',
    }).catch((e) => {
      // Say what the host refused, if anything: a slow machine can push the
      // requests past the gesture's window.
      throw new Error(
        `${e.message}; saved ${saved()}; refused:\n${refusals().slice(before).join('\n')}`,
      );
    });
    // A sixth download within the minute, after another real click.
    await app.pages.main.evaluate(() => {
      window.__nextBatch = ['d.json'];
    });
    await clickExport();
    await sleep(2000);
    assert.deepEqual(saved(), expected, refusals().join('\n'));
    assert.equal(fs.readFileSync(path.join(folder, 'rf.json'), 'utf8'), '-rf.json');
    assert.deepEqual(refusals().slice(before).sort(), [
      'Corvane: download refused: more than 5 downloads in a minute',
      'Corvane: download refused: only .json files are saved, not "evilnosj.exe"',
      'Corvane: download refused: only .json files are saved, not "notes.txt"',
      'Corvane: download refused: only .json files are saved, not "rf"',
      'Corvane: download refused: only the main window may save files',
    ]);
  });
});
