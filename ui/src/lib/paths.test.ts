import { describe, expect, it } from 'vitest';
import { breadcrumbs, folderOf, homeShortened, parentFolderLabel, pathsFromUriList, sourceLabel } from './paths';

describe('paths', () => {
  it.each([
    ['/home/ann/Documents/Raridar/Welcome.md', ['Documents', 'Raridar', 'Welcome.md'], '/home/ann/Documents/Raridar'],
    ['C:\\Users\\ann\\Docs\\plan.md', ['ann', 'Docs', 'plan.md'], 'C:\\Users\\ann\\Docs'],
    ['/a/b.md', ['a', 'b.md'], '/a'],
    ['plan.md', ['plan.md'], ''],
  ])('%s', (path, crumbs, folder) => {
    expect(breadcrumbs(path)).toEqual(crumbs);
    expect(folderOf(path)).toBe(folder);
  });

  it('a path with "\\" gives the same crumbs as with "/"', () => {
    expect(breadcrumbs('C:\\Docs\\Work\\plan.md')).toEqual(breadcrumbs('C:/Docs/Work/plan.md'));
  });

  it.each([
    ['/Users/ann/Notes', '~/Notes'],
    ['/Users/ann', '~'],
    ['/home/ann/Notes', '/home/ann/Notes'],
    ['/Usersx/ann', '/Usersx/ann'],
  ])('%s shows as %s', (path, shown) => expect(homeShortened(path)).toBe(shown));

  it('takes absolute local paths from a drop', () => {
    const list = [
      '# dropped from the file manager',
      'file:///home/ann/My%20Notes/',
      'file://localhost/srv/docs',
      'file://otherhost/share',
      'https://example.com/x',
      'file:///bad%00name',
      'Notes',
      '',
    ].join('\r\n');
    expect(pathsFromUriList(list)).toEqual(['/home/ann/My Notes', '/srv/docs']);
  });

  it.each([
    ['https://www.example.com/post/1', 'example.com'],
    ['http://blog.example.org', 'blog.example.org'],
    ['not a url', 'not a url'],
  ])('source %s shows %s', (source, label) => expect(sourceLabel(source)).toBe(label));
});

describe('parent folder label', () => {
  it.each([
    ['C:\\Docs\\Work\\Notes\\plan.md', 'Work/Notes'],
    ['/home/ann/notes/plan.md', 'ann/notes'],
    ['/docs/plan.md', 'docs'],
    ['plan.md', ''],
    ['', ''],
    ['//srv//share\\a.md', 'srv/share'],
  ])('%s reads %s', (path, label) => expect(parentFolderLabel(path)).toBe(label));
});
