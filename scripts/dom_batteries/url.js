// Seeded URLs built from odd pieces (schemes special and not, backslashes,
// credentials, bracketed and numeric hosts, percent signs, dot segments,
// controls, spaces and non-ASCII), each parsed alone and against a seeded
// base; each line is every part of the result, or the exception. Then
// seeded setters on parsed URLs, each line the URL after the write.
var SCHEMES = ['http:', 'https:', 'HTTP:', 'file:', 'ftp:', 'ws:', 'wss:', 'foo:', 'data:', 'javascript:', 'blob:', 'mailto:', 'a+b-c.d:', '1a:', ''];
var PIECES = ['//', '/', '\\', '\\\\', '@', ':', ':@', 'u:p@', 'a%40b@', '[::1]', '[1:2::3]', '[::ffff:1.2.3.4]', '[0:0:0:0:0:0:0:1]', '[::1', '::', '127.0.0.1', '0x7f.1', '0177.0.0.1', '1.2.3.4.5',
  '4294967295', '4294967296', '1.2.3.', '09.1', 'example.com', 'EXAMPLE.Com.', 'ex\u00e4mple.com', '\u3002', 'xn--nxasmq6b', 'xn--a', 'a..b', ':80', ':443', ':0', ':65535', ':65536', ':8x',
  '?', '?a=b&c', '??', '#', '#x#y', '.', '..', '/./', '/../', '.%2e', '%2e%2E', '%', '%2', '%41', '%zz', '%00', ' ', '\t', '\n', '\u0000', '\u007f', '\u00a0', '^', '|', '`', '{', '}', '"', '<', '>',
  '\'', '\u00e9', '\ud83d\ude00', '\ud800', 'x', 'path', 'C:', 'c|', 'localhost', '%2F', ';', '=', '&', '+'];
var BASES = [null, 'http://h.test/a/b?q#f', 'https://u:p@h.test:81/a/', 'file:///C:/dir/f', 'file://host/share/x', 'foo://h/p/q', 'foo:opaque', 'data:text/plain,x', 'about:blank', 'http://[::1]/', 'mailto:a@b'];
var PARTS = ['href', 'origin', 'protocol', 'username', 'password', 'host', 'hostname', 'port', 'pathname', 'search', 'hash'];
function show(u) { return PARTS.map(function (p) { return u[p]; }).join('|'); }
function main() {
  var R = rng(8086);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var CREDS = ['', '', 'u@', 'u:p@', ':p@', '@', 'a b:c%@', '\u00e9@', 'u:@'];
  var HOSTS = ['h.test', 'H.TEST', '127.0.0.1', '0x7f.0.0.1', '0300.0.0.1', '1.2.3.4.5', '4294967296', '1.2.3', '[::1]', '[1::]', '[::1.2.3.4]', '[1:2:3:4:5:6:7:8]', '[g::]', '', 'a%41.test',
    '%zz', 'xn--nxasmq6b.test', 'ex\u00e4mple.test', '\u0130.test', 'a\u00adb.test', 'a b', 'a<b', 'a^b', 'localhost', 'LOCALHOST', 'a.b.', '\uff21.test', '0x', '1.0x', '1..2'];
  var PORTS = ['', '', ':', ':0', ':80', ':443', ':21', ':00080', ':65535', ':65536', ':-1', ':1a'];
  var PATHS = ['', '/', '/a/b', '/a/./b/../c', '/%2e%2E/x', '/.%2E', '\\x\\y', '/a b', '/\u00e9', '/a%2fb', '/C:/../..', '/c|/x', '//d', '/..', '/a/..', '/;x'];
  var QS = ['', '', '?', '?a=b', '?a b', "?'q", '?\u00e9', '?%zz', '?#'];
  var FS = ['', '', '#', '#f', '# s', '#\u00e9', '#`', '#<>'];
  function structured() {
    return pick(['http:', 'https:', 'ws:', 'ftp:', 'file:', 'foo:', 'HTTPS:']) + pick(['//', '//', '/', '\\\\', '', '///']) +
      pick(CREDS) + pick(HOSTS) + pick(PORTS) + pick(PATHS) + pick(QS) + pick(FS);
  }
  function make() {
    if (R() < 0.5) return structured();
    var s = R() < 0.8 ? pick(SCHEMES) : '';
    var n = 1 + Math.floor(R() * 6);
    for (var i = 0; i < n; i++) s += pick(PIECES);
    if (R() < 0.2) s = pick([' ', '\t', '\u0001', '\n']) + s + pick([' ', '\u001f', '']);
    return s;
  }
  for (var i = 0; i < 1500; i++) {
    var s = make();
    var base = R() < 0.5 ? null : pick(BASES);
    var r = ex(function () { return show(base === null ? new URL(s) : new URL(s, base)); });
    out(i + ' ' + JSON.stringify(s) + ' @' + base + ' => ' + r);
  }
  var SETTERS = {
    protocol: ['http', 'https:', 'file', 'foo', 'HTTPS', 'ws:x', '', 'a b', 'mailto'],
    username: ['', 'u', 'a b', 'a:b', 'a@b', '%', '\u00e9', '/'],
    password: ['', 'p', 'a:b', 'a@b', '%41', '\u0000'],
    host: ['', 'h2.test', 'h2.test:99', 'h:x', '[::2]', '[::2]:7', 'a b', '1.2.3', 'x/y', 'x?y', 'x#y', 'x\\y', 'EX.com', 'h:'],
    hostname: ['', 'h3.test', 'h3:5', '0x10', '[::3]', 'a%20b', 'x/y', '\u00fc.test'],
    port: ['', '0', '80', '443', '8080', '65535', '65536', '12ab', '-1', ' 9', '99999999'],
    pathname: ['', '/', 'a', '/a/../b', '\\x\\y', '/%2e/', ' sp', '?q', '#h', '/\u00e9', '//dbl'],
    search: ['', '?', 'a=b', '??x', '#x', ' q', '%zz', '\u00e9', "'"],
    hash: ['', '#', 'x', '##', ' y', '%41', '\u00e9', '`'],
    href: ['http://n.test/', 'nope', '', 'foo:bar', '//x'],
  };
  var KEYS = Object.keys(SETTERS);
  var STARTS = ['http://u:p@h.test:81/a/b?q#f', 'https://h.test/', 'file:///C:/x', 'file://host/y', 'foo://h/p', 'foo:opaque?q', 'mailto:a@b', 'data:,x', 'http://[::1]:8/', 'ws://h.test/z'];
  for (var j = 0; j < 500; j++) {
    var start = pick(STARTS), key = pick(KEYS), val = pick(SETTERS[key]);
    var r2 = ex(function () { var u = new URL(start); u[key] = val; return show(u); });
    out('set ' + j + ' ' + start + ' .' + key + '=' + JSON.stringify(val) + ' => ' + r2);
  }
}
