// The page side of Flipreel's browser front-end. It reads what the page holds (the script element
// #flipreel-set: the set's name, its settings, the glyph table and the screen files in base64; and
// #flipreel-wasm: the module's WebAssembly in base64), starts the module on it, and is the module's
// page (Module.flipreelPage): the canvas, the keys, the waits, WebAudio and the start screen.
(function () {
  'use strict';

  // Keys the machine's keyboard has besides characters; the module maps them to its scan codes.
  const namedKeys = new Set(['Enter', 'Escape', 'Backspace', 'ArrowUp', 'ArrowDown', 'ArrowLeft',
    'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete',
    'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10']);
  const toneVolume = 0.06;

  function decodeBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  class FlipreelPage {
    constructor(root, set) {
      this.set = set;
      this.canvas = root.querySelector('canvas');
      this.context = this.canvas.getContext('2d');
      this.startScreen = root.querySelector('.flipreel-start');
      this.message = root.querySelector('.flipreel-message');
      this.keys = [];
      this.playRequested = false;
      this.wake = null;
      this.timerChannel = new MessageChannel();
      this.audio = null;
      this.voices = [];
      this.finished = false;
      // What was painted, on the page's own clock (performance.now()): for whoever watches the page.
      this.paints = [];
      this.onpaint = null;
      // The tones given to WebAudio, on the page's clock.
      this.tones = [];
      root.querySelector('.flipreel-play').addEventListener('click', () => this.requestPlay());
      document.addEventListener('keydown', (event) => this.keyDown(event));
      document.addEventListener('pointerdown', () => this.startAudio());
      // A tab that comes back into view wakes the wait at once: the browser held its timers back
      // while it was hidden, and the player goes on as after any late wake-up.
      document.addEventListener('visibilitychange', () => {
        if (!document.hidden) this.wakeUp();
      });
    }

    // ---- The module's calls
    paint(pixels, width, height, visualPage) {
      if (this.canvas.width !== width || this.canvas.height !== height) {
        this.canvas.width = width;
        this.canvas.height = height;
      }
      const image = new ImageData(new Uint8ClampedArray(pixels), width, height);
      this.context.putImageData(image, 0, 0);
      const paint = { time: performance.now(), page: visualPage };
      if (this.paints.length >= 4096) this.paints.shift();
      this.paints.push(paint);
      if (this.onpaint) this.onpaint(paint, this.canvas);
    }

    waitUntil(untilMs) {
      if (this.keys.length > 0 || this.playRequested) return Promise.resolve();
      return new Promise((resolve) => {
        let timer = null;
        this.wake = () => {
          if (timer !== null) clearTimeout(timer);
          this.wake = null;
          resolve();
        };
        if (untilMs < 0) return;
        // The timer is set from a message of its own: a timer set from a timer's callback (each wait
        // is resumed from the last one's) would be held to at least 4 ms after a few in a row, and a
        // wait a moment before a deadline would come late. Whole milliseconds, rounded up: a timer
        // never fires before its deadline.
        this.timerChannel.port1.onmessage = () => {
          if (this.wake === null) return;
          timer = setTimeout(() => this.wakeUp(), Math.max(0, Math.ceil(untilMs - performance.now())));
        };
        this.timerChannel.port2.postMessage(null);
      });
    }

    takeKey() { return this.keys.length > 0 ? this.keys.shift() : null; }

    tone(startMs, frequencyHz, lengthMs) {
      if (frequencyHz <= 0 || !this.audio || this.audio.state !== 'running') return;
      const now = this.audio.currentTime;
      const late = Math.max(0, performance.now() - startMs);
      if (late >= lengthMs) return;
      const start = now + Math.max(0, startMs - performance.now()) / 1000;
      const stop = start + (lengthMs - late) / 1000;
      const oscillator = this.audio.createOscillator();
      const gain = this.audio.createGain();
      oscillator.type = 'square';
      oscillator.frequency.value = frequencyHz;
      gain.gain.value = toneVolume;
      oscillator.connect(gain).connect(this.audio.destination);
      oscillator.start(start);
      oscillator.stop(stop);
      oscillator.onended = () => { this.voices = this.voices.filter((v) => v !== oscillator); };
      this.voices.push(oscillator);
      if (this.tones.length >= 4096) this.tones.shift();
      this.tones.push({ start: startMs, frequency: frequencyHz, length: lengthMs });
    }

    silence() {
      for (const voice of this.voices) voice.stop();
      this.voices = [];
    }

    showStartScreen(shown) {
      this.startScreen.hidden = !shown;
      this.canvas.style.visibility = shown ? 'hidden' : 'visible';
      if (shown) this.startScreen.querySelector('button').focus();
    }

    takePlayRequest() {
      const requested = this.playRequested;
      this.playRequested = false;
      return requested;
    }

    ended(status, report) {
      this.finished = true;
      this.showStartScreen(false);
      this.say(report !== '' ? report : 'The player has ended (status ' + status + ').');
    }

    // ---- The page's own
    say(text) {
      this.message.textContent = text;
      this.message.hidden = false;
    }

    wakeUp() {
      if (this.wake) this.wake();
    }

    requestPlay() {
      this.startAudio();
      this.playRequested = true;
      this.wakeUp();
    }

    keyDown(event) {
      this.startAudio();
      if (this.finished || event.ctrlKey || event.altKey || event.metaKey) return;
      if (!this.startScreen.hidden) {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          this.requestPlay();
        }
        return;
      }
      if (!namedKeys.has(event.key) && event.key.length !== 1 && [...event.key].length !== 1) return;
      event.preventDefault();
      if (this.keys.length < 64) this.keys.push(event.key);
      this.wakeUp();
    }

    // Browsers let a page make sound only after a click or a key on it.
    startAudio() {
      if (this.audio || typeof AudioContext !== 'function') {
        if (this.audio && this.audio.state === 'suspended') this.audio.resume();
        return;
      }
      this.audio = new AudioContext();
      if (this.audio.state === 'suspended') this.audio.resume();
    }
  }

  function start() {
    const root = document.getElementById('flipreel');
    const message = root.querySelector('.flipreel-message');
    const fail = (text) => {
      message.textContent = text;
      message.hidden = false;
      root.querySelector('canvas').hidden = true;
    };
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      fail('This page plays the screen set with WebAssembly, which this browser does not have or has ' +
           'turned off. Open it in a browser with WebAssembly (any current one).');
      return;
    }
    let set;
    let wasm;
    try {
      set = JSON.parse(document.getElementById('flipreel-set').textContent);
      wasm = decodeBase64(document.getElementById('flipreel-wasm').textContent.trim());
    } catch (error) {
      fail('The screen set in this page is damaged: ' + error.message);
      return;
    }
    const page = new FlipreelPage(root, set);
    window.flipreelPage = page;
    const argumentsOfSet = ['--set', set.name, '--speed', String(set.speed), '--font', set.font,
      '--loops', String(set.loops)];
    if (set.autoplay) argumentsOfSet.push('--autoplay');
    createFlipreel({
      flipreelPage: page,
      // Given here, the WebAssembly is never fetched: the page asks for nothing beyond itself.
      wasmBinary: wasm,
      arguments: argumentsOfSet,
      preRun: [(module) => {
        module.FS.mkdir('/set');
        module.FS.mkdir('/flipreel');
        module.FS.writeFile('/flipreel/glyphs', decodeBase64(set.glyphs));
        for (const [name, content] of Object.entries(set.files)) {
          module.FS.writeFile('/set/' + name, decodeBase64(content));
        }
      }],
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    }).catch((error) => fail('The player could not start: ' + error));
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
