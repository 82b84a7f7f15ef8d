import { mount } from 'svelte';
import App from './App.svelte';
import './app.css';
import { transportKind } from './lib/bridge';
import { openDocument } from './lib/stores/document';

const target = document.getElementById('app');
if (!target) throw new Error('missing #app element');

export default mount(App, { target });

// The two display faces come from the web-font service once the page is up, so the first paint
// never waits for the network (and works without it).
const faces = document.createElement('link');
faces.rel = 'stylesheet';
faces.href =
  'https://fonts.googleapis.com/css2?family=Playfair+Display:ital,wght@0,400;0,500;1,400&family=DM+Mono:wght@300;400&display=swap';
document.head.append(faces);

// The test suites open documents directly: in the window driven by WebDriver, and on the test host.
if (navigator.webdriver || transportKind() === 'http') {
  (window as unknown as { __dorozeTest?: object }).__dorozeTest = { openDocument };
}
