import './lib/scriptStart';
import { mount } from 'svelte';
import { markStartup } from './lib/startupTrace';
import App from './App.svelte';
import './app.css';
import { transportKind } from './lib/bridge';
import { systemAddress } from './lib/externalLinks';
import { openDocument } from './lib/stores/document';
import { whenPainted } from './lib/deferred';
import { drawShadowAhead } from './lib/sheetShadow';
import { drawnSetting } from './lib/settings';
import { settings } from './lib/stores/settings';
import { get } from 'svelte/store';

const target = document.getElementById('app');
if (!target) throw new Error('missing #app element');

markStartup('script running');
// The sheet's shadow for the radius most windows have, drawn first: its image decodes while the
// page starts up, in time for the main view's first frame.
drawShadowAhead(drawnSetting('sheet_radius', get(settings).layout.sheet_radius));
export default mount(App, { target });
markStartup('app mounted');

// The two display faces come from the web-font service once the main view has painted, so the
// first screen never waits for the network or shares the machine with its first request (and
// works without it): a stylesheet for another medium blocks no rendering, and it switches to the
// screen once it has loaded.
void whenPainted().then(() => {
  const faces = document.createElement('link');
  faces.rel = 'stylesheet';
  faces.media = 'print';
  faces.onload = () => {
    faces.media = 'all';
  };
  faces.href =
    'https://fonts.googleapis.com/css2?family=Playfair+Display:ital,wght@0,400;0,500;1,400&family=DM+Mono:wght@300;400&display=swap';
  document.head.append(faces);
});

// The test suites open documents directly: in the window driven by WebDriver, and on the test host.
if (navigator.webdriver || transportKind() === 'http') {
  (window as unknown as { __dorozeTest?: object }).__dorozeTest = { openDocument, systemAddress };
}
