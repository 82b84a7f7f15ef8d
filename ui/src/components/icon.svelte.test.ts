// @vitest-environment jsdom
import { flushSync, mount, unmount } from 'svelte';
import { describe, expect, it } from 'vitest';
import { HugeiconsIcon } from '@hugeicons/svelte';
import { Copy01Icon, Folder01Icon, Globe02Icon, Search01Icon, StarIcon } from '@hugeicons/core-free-icons';
import Icon from './Icon.svelte';

// What a component draws into a fresh container: the svg's attributes (in any order) and its
// children. Left out: an empty class, and the set's second copy of viewBox under a name that
// SVG does not read ("view-box").
function drawn(component: typeof Icon, props: Record<string, unknown>) {
  const target = document.createElement('div');
  const instance = mount(component, { target, props: props as never });
  flushSync();
  const svg = target.querySelector('svg')!;
  const result = {
    attributes: Object.fromEntries(
      [...svg.attributes].filter((a) => a.name !== 'view-box' && !(a.name === 'class' && a.value === '')).map((a) => [a.name, a.value]),
    ),
    children: svg.innerHTML,
    namespaces: [...svg.children].map((child) => child.namespaceURI),
  };
  unmount(instance);
  return { result, svg };
}

describe('Icon', () => {
  it.each([
    ['Copy01Icon', Copy01Icon, { size: 12 }],
    ['Globe02Icon', Globe02Icon, { size: 12, strokeWidth: 1.5 }],
    ['Folder01Icon', Folder01Icon, { size: 16, strokeWidth: 2 }],
    ['Search01Icon', Search01Icon, { size: '14', strokeWidth: 1, color: 'red' }],
    ['StarIcon', StarIcon, {}],
  ])('draws %s as the icon set’s own component does (%o)', (_name, icon, props) => {
    const ours = drawn(Icon, { icon, ...props }).result;
    const theirs = drawn(HugeiconsIcon as unknown as typeof Icon, { icon, ...props }).result;
    expect(ours).toEqual(theirs);
    expect(ours.children).toContain('<path');
    expect(ours.namespaces.every((ns) => ns === 'http://www.w3.org/2000/svg')).toBe(true);
  });

  it('draws each copy apart and follows a change of icon', () => {
    const target = document.createElement('div');
    let icon = $state(Copy01Icon);
    const instance = mount(Icon, { target, props: { get icon() { return icon; }, size: 12 } });
    const second = mount(Icon, { target, props: { icon: Copy01Icon, size: 12 } });
    flushSync();
    const [a, b] = target.querySelectorAll('svg');
    expect(a.innerHTML).toBe(b.innerHTML);
    expect(a.firstElementChild).not.toBe(b.firstElementChild);
    icon = StarIcon;
    flushSync();
    expect(a.innerHTML).toBe(drawn(HugeiconsIcon as unknown as typeof Icon, { icon: StarIcon, size: 12 }).result.children);
    unmount(instance);
    unmount(second);
  });
});
