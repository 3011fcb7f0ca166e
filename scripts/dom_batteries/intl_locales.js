// compare: by key
// Intl across the locales pages use most: seeded numbers through
// NumberFormat (decimal, percent, currency, compact) and PluralRules
// (cardinal, ordinal), seeded instants through DateTimeFormat (date and
// time styles, month and weekday names), seeded lists, relative times,
// language and region names, strings of each language's letters sorted by
// its Collator, and locale case mapping.
function main() {
  var R = rng(4242);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var LOCALES = ['en-US', 'en-GB', 'de-DE', 'fr-FR', 'es-ES', 'it-IT', 'pt-BR', 'nl-NL', 'ja-JP', 'zh-CN',
    'ko-KR', 'hi-IN', 'ar', 'ar-EG', 'he', 'fa', 'ru', 'uk', 'pl', 'cs', 'sk', 'sv', 'da', 'nb', 'fi', 'tr',
    'el', 'hu', 'ro', 'bg', 'hr', 'sr', 'sl', 'lt', 'lv', 'et', 'vi', 'th', 'id', 'ms', 'zh-TW', 'bn', 'ta',
    'te', 'mr', 'ur', 'fil', 'sw', 'ca', 'de-CH', 'fr-CH', 'pt-PT', 'es-MX', 'fr-CA'];
  var LETTERS = 'aAbcCčćdđeéěfghiIİıjklłmnñoóöøpqrřsšßtuúüůvwxyýzžåäæœþðçğş';
  var UNITS = ['second', 'minute', 'hour', 'day', 'week', 'month', 'quarter', 'year'];
  function number() {
    var r = R();
    if (r < 0.3) return Math.floor(R() * 200);
    if (r < 0.6) return Math.round(R() * 1e7) / 100;
    if (r < 0.8) return -Math.round(R() * 1e9) / 1000;
    return Math.round(R() * 10 ** Math.floor(R() * 12));
  }
  function instant() { return Date.UTC(1990 + Math.floor(R() * 40), Math.floor(R() * 12), 1 + Math.floor(R() * 28),
    Math.floor(R() * 24), Math.floor(R() * 60), Math.floor(R() * 60)); }
  function word() {
    var s = '';
    for (var n = 1 + Math.floor(R() * 4); n > 0; n--) s += pick(LETTERS);
    return s;
  }
  LOCALES.forEach(function (l) {
    var n = number(), k = Math.floor(R() * 130);
    out(l + ' num ' + n + ' => ' + ex(function () { return new Intl.NumberFormat(l).format(n); }));
    out(l + ' pct ' + n + ' => ' + ex(function () { return new Intl.NumberFormat(l, { style: 'percent' }).format(n / 100); }));
    out(l + ' eur ' + n + ' => ' + ex(function () {
      return new Intl.NumberFormat(l, { style: 'currency', currency: 'EUR' }).format(n); }));
    out(l + ' compact ' + n + ' => ' + ex(function () { return new Intl.NumberFormat(l, { notation: 'compact' }).format(n); }));
    out(l + ' plural ' + k + ' => ' + ex(function () {
      var p = new Intl.PluralRules(l), o = new Intl.PluralRules(l, { type: 'ordinal' });
      return [p.select(k), p.select(k + 0.5), o.select(k), p.resolvedOptions().pluralCategories].join(' ');
    }));
    ['full', 'long', 'medium', 'short'].forEach(function (style) {
      var t = instant();
      out(l + ' date ' + style + ' ' + t + ' => ' + ex(function () {
        return new Intl.DateTimeFormat(l, { dateStyle: style, timeZone: 'UTC' }).format(t); }));
    });
    var t = instant();
    out(l + ' time ' + t + ' => ' + ex(function () {
      return new Intl.DateTimeFormat(l, { timeStyle: 'short', timeZone: 'UTC' }).format(t); }));
    out(l + ' month-day ' + t + ' => ' + ex(function () {
      return new Intl.DateTimeFormat(l, { month: 'long', day: 'numeric', weekday: 'long', timeZone: 'UTC' }).format(t); }));
    out(l + ' list => ' + ex(function () {
      var items = ['x', 'y', 'z', 'w'].slice(0, 2 + Math.floor(R() * 3));
      return new Intl.ListFormat(l).format(items) + ' / ' + new Intl.ListFormat(l, { type: 'disjunction' }).format(items);
    }));
    var v = Math.floor(R() * 21) - 10, u = pick(UNITS);
    out(l + ' rel ' + v + ' ' + u + ' => ' + ex(function () {
      return new Intl.RelativeTimeFormat(l).format(v, u) + ' / ' +
        new Intl.RelativeTimeFormat(l, { numeric: 'auto' }).format(Math.max(-1, Math.min(1, v)), u);
    }));
    out(l + ' names => ' + ex(function () {
      return new Intl.DisplayNames(l, { type: 'language' }).of(pick(['de', 'en', 'fr', 'ja', 'ar', 'ru'])) + ' / ' +
        new Intl.DisplayNames(l, { type: 'region' }).of(pick(['US', 'DE', 'JP', 'BR', 'EG', 'IN']));
    }));
    var words = [];
    for (var i = 0; i < 12; i++) words.push(word());
    out(l + ' sort ' + words.join(',') + ' => ' + ex(function () {
      return words.slice().sort(new Intl.Collator(l).compare).join(','); }));
    var w = word() + 'Iiİı';
    out(l + ' case ' + w + ' => ' + ex(function () { return w.toLocaleUpperCase(l) + ' ' + w.toLocaleLowerCase(l); }));
  });
}
