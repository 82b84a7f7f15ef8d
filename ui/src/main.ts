import './lib/scriptStart';
import { mount } from 'svelte';
import { markStartup } from './lib/startupTrace';
import App from './App.svelte';
import './app.css';
import { transportKind } from './lib/bridge';
import { systemAddress } from './lib/externalLinks';
import { openDocument } from './lib/stores/document';

const target = document.getElementById('app');
if (!target) throw new Error('missing #app element');

markStartup('script running');
export default mount(App, { target });
markStartup('app mounted');

// The two display faces come from the web-font service once the page is up, so the first paint
// never waits for the network (and works without it): a stylesheet for another medium blocks no
// rendering, and it switches to the screen once it has loaded.
const faces = document.createElement('link');
faces.rel = 'stylesheet';
faces.media = 'print';
faces.onload = () => {
  faces.media = 'all';
};
faces.href =
  'https://fonts.googleapis.com/css2?family=Playfair+Display:ital,wght@0,400;0,500;1,400&family=DM+Mono:wght@300;400&display=swap';
document.head.append(faces);

// The test suites open documents directly: in the window driven by WebDriver, and on the test host.
if (navigator.webdriver || transportKind() === 'http') {
  (window as unknown as { __dorozeTest?: object }).__dorozeTest = { openDocument, systemAddress };
}
