// The two display faces come from the web-font service once the first screen has painted (the
// main view's or onboarding's), so that screen never waits for the network or shares the machine
// with its first request, and works without it: a stylesheet for another medium blocks no
// rendering, and it switches to the screen once it has loaded.

const FACES =
  'https://fonts.googleapis.com/css2?family=Playfair+Display:ital,wght@0,400;0,500;1,400&family=DM+Mono:wght@300;400&display=swap';

let asked = false;

/** Asks for the faces' stylesheet, once. */
export function askForWebFaces(): void {
  if (asked) return;
  asked = true;
  const faces = document.createElement('link');
  faces.rel = 'stylesheet';
  faces.media = 'print';
  faces.onload = () => {
    faces.media = 'all';
  };
  faces.href = FACES;
  document.head.append(faces);
}
