import { describe, expect, it } from 'vitest';
import { cssAddresses, namesPrivateHost, srcsetNamesPrivateHost, styleNamesPrivateHost } from './privateAddresses';

describe('picture addresses the page never loads', () => {
  it.each([
    'http://127.0.0.2:8080/p.png',
    'https://127.1/p.png',
    'http://2130706433/p.png', // decimal
    'http://0x7f.0.0.1/p.png', // hex
    'http://0177.0.0.1/p.png', // octal
    'http://10.1.2.3/p.png',
    'http://172.31.0.1/p.png',
    'http://192.168.1.1/p.png',
    'http://169.254.169.254/latest/meta-data',
    'http://100.64.0.1/p.png',
    'http://0.0.0.0/p.png',
    'http://[::1]/p.png',
    'http://[::]/p.png',
    'http://[::ffff:127.0.0.1]/p.png',
    'http://[::ffff:7f00:1]/p.png',
    'http://[::127.0.0.1]/p.png',
    'http://[64:ff9b::7f00:1]/p.png',
    'http://[64:ff9b::192.168.0.1]/p.png',
    'http://[2002:7f00:1::]/p.png',
    'http://[fe80::1]/p.png',
    'http://[fd00::1]/p.png',
    'http://localhost/p.png',
    'http://LOCALHOST./p.png',
    'http://printer.localhost:631/p.png',
    'http://Router.LocalHost../p.png',
    '//127.0.0.2/p.png', // scheme-relative
    'http:127.0.0.2/p.png',
    ' \thttp://127.0.0.2/p.png ',
    'http://127.0.0.2\\p.png',
    'http://user:pass@127.0.0.2/p.png',
  ])('%s is refused', (address) => {
    expect(namesPrivateHost(address)).toBe(true);
  });

  it.each([
    'https://example.com/p.png',
    'http://8.8.8.8/p.png',
    'http://[2001:db8::1]/p.png',
    'http://[::ffff:8.8.8.8]/p.png',
    'http://127.0.0.1.example.com/p.png',
    'http://notlocalhost/p.png',
    'http://localhost.example/p.png',
    'images/p.thumb.jpg',
    '/home/reader/p.png',
    'data:image/png;base64,AAAA',
    '',
  ])('%s is not', (address) => {
    expect(namesPrivateHost(address)).toBe(false);
  });

  it('judges every candidate of a srcset and every address of a style', () => {
    expect(srcsetNamesPrivateHost('https://example.com/a.png 1x, http://127.0.0.2/b.png 2x')).toBe(true);
    expect(srcsetNamesPrivateHost('https://example.com/a.png 1x,https://example.com/b.png 2x')).toBe(false);
    expect(styleNamesPrivateHost('background: url(http://192.168.0.1/x.png)')).toBe(true);
    expect(styleNamesPrivateHost("background-image: url( 'http://[::1]/x.png' )")).toBe(true);
    expect(styleNamesPrivateHost('background-image: image-set("http://localhost/x.png" 1x)')).toBe(true);
    expect(styleNamesPrivateHost('color: red; background: url(https://example.com/x.png)')).toBe(false);
  });
});

// The addresses a CSS text names, read as CSS's tokenizer reads them.
describe('addresses in CSS', () => {
  it.each([
    ['background: url("http://a.example/x.png")', ['http://a.example/x.png']],
    ['background: url( http://a.example/x.png )', ['http://a.example/x.png']],
    ['background: url(http://a.example/x.png', ['http://a.example/x.png']],
    ['background: url("http://a.example/x.png', ['http://a.example/x.png']],
    ['font-family: "/*"; background: url(x.png); font-family: "*/"', ['/*', 'x.png', '*/']],
    ['font-family: "\\""; background: url(y.png)', ['"', 'y.png']],
    ['background: \\75\r\nrl(z.png)', ['z.png']],
    ['background: url("htt\\\np://a.example/")', ['http://a.example/']],
    ['background: url(http://\\5b::1]/)', ['http://[::1]/']],
    ['background: U\\52L(\\31 27.0.0.1)', ['127.0.0.1']],
    ['/* url(hidden.png) */ color: red; font-family: curly', []],
  ])('%j', (css, addresses) => {
    expect(cssAddresses(css).map(({ address }) => address)).toEqual(addresses);
  });
});
