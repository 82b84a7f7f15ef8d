import './lib/scriptStart';
import { mount } from 'svelte';
import { markStartup } from './lib/startupTrace';
import App from './App.svelte';
import './app.css';
import { transportKind } from './lib/bridge';
import { systemAddress } from './lib/externalLinks';
import { openDocument } from './lib/stores/document';
import { updateStatus } from './lib/stores/update';
import { whenPainted } from './lib/deferred';
import { askForWebFaces } from './lib/webFaces';
import { drawShadowAhead } from './lib/sheetShadow';
import { drawnSetting } from './lib/settings';
import { settings } from './lib/stores/settings';

const target = document.getElementById('app');
if (!target) throw new Error('missing #app element');

markStartup('script running');
// The sheet's shadow for the radius most windows have, drawn first: its image decodes while the
// page starts up, in time for the main view's first frame.
drawShadowAhead(drawnSetting('sheet_radius', settings.now.layout.sheet_radius));
export default mount(App, { target });
markStartup('app mounted');

// The display faces, once the main view has painted (or onboarding, lib/webFaces.ts).
void whenPainted().then(askForWebFaces);

// The test suites open documents directly: in the window driven by WebDriver, and on the test host.
if (navigator.webdriver || transportKind() === 'http') {
  (window as unknown as { __dorozeTest?: object }).__dorozeTest = { openDocument, systemAddress, updateStatus };
}
