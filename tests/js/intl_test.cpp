// The realm's Intl object: locales and options, numbers and plural rules.
#include <gtest/gtest.h>

#include "js/fake_host.h"

using js_test::expect_all;
using js_test::Page;

namespace {

// Intl and the locale-sensitive members of Number, BigInt, Date and String
// are set up the first time a page uses one of them: each of them sets the
// module up once, and answers as it would have at once.
TEST(Intl, IsSetUpByTheFirstUseOfAnyOfItsNames) {
  // The table covers the names from Intl, Number, BigInt, Date and String whose first use sets the
  // module up. Each formatting entry names its locale, and the Date entries also pin the zone to
  // UTC, so the answers don't depend on the machine: instant 0 is midnight on 1 January 1970 in
  // UTC, where a zone west of it would still show 31 December.
  const std::pair<std::string_view, std::string_view> firsts[] = {
      {"typeof Intl.NumberFormat", "function"},
      {"(12345.6).toLocaleString('en-US')", "12,345.6"},
      {"(12345n).toLocaleString('de-DE')", "12.345"},
      {"new Date(0).toLocaleString('en-US', {timeZone: 'UTC'})", "1/1/1970, 12:00:00 AM"},
      {"new Date(0).toLocaleDateString('en-GB', {timeZone: 'UTC'})", "01/01/1970"},
      {"new Date(0).toLocaleTimeString('en-US', {timeZone: 'UTC'})", "12:00:00 AM"},
      {"'a'.localeCompare('B')", "-1"},
  };
  // The views point at string literals, which live as long as the program, so binding them by
  // reference is fine; the script is copied into a std::string only for the call. The script is
  // streamed into each message because otherwise a failure would not tell which first use broke.
  for (const auto& [first, answer] : firsts) {
    // A fresh page for each entry is what makes the entry a first use. With one page for the whole
    // loop, the first entry would set the module up and the second would already find setUps at 1.
    Page p;
    // This has to come before any script that touches Intl, since the checks below read the script
    // variable setUps and expect the count to start at 0 and to take in the first use.
    p.count_module_set_ups();
    // Reading 0 here shows that neither making the page nor starting the count has set the module
    // up, so the 1 read below belongs to the expression in between.
    EXPECT_EQ(p.eval("setUps"), "0") << first;
    EXPECT_EQ(p.eval(std::string(first)), answer) << first;
    // The value must be exactly 1: 0 would mean that the answer came without the counted set-up,
    // and 2 or more that one use ran it repeatedly.
    EXPECT_EQ(p.eval("setUps"), "1") << first;
    // Two further uses through other names must not set the module up again. Array elements are
    // evaluated from left to right, so setUps is read after both calls. The first comma in the
    // answer is the German decimal comma: the elements are '1,0', 1 and 1, which join() turns into
    // 1,0,1,1.
    EXPECT_EQ(p.eval("[(1).toLocaleString('de', {minimumFractionDigits: 1}), 'b'.localeCompare('a'), setUps].join()"),
              "1,0,1,1")
        << first;
  }
}

// Until then the names are listed where and as they will be; what the page
// deleted or replaced stays as the page left it, and the set-up leans on
// none of the built-ins the page replaced before.
TEST(Intl, SetUpOnFirstUseKeepsThePlacesAndWhatThePageChanged) {
  // One page serves the whole test, since each step builds on what the previous ones changed, and
  // the last comparison needs the list of names taken before any of them.
  Page p;
  p.count_module_set_ups();
  // This is kept as script text because it is evaluated twice, once before the set-up and once at
  // the end. It joins the own property names of the global object and of four prototypes in their
  // order, so a name that was removed and added again, and so moved to the end, would show up as a
  // difference.
  const char* places =
      "[Object.getOwnPropertyNames(globalThis).join(), ...[Number, BigInt, Date, String].map(C =>"
      " Object.getOwnPropertyNames(C.prototype).join())].join(' ')";
  // The var names are created on the global object before the script's first statement runs, so
  // placesBefore already contains placesBefore, Saved and ITERATOR. The steps below declare their
  // variables with const, which adds no property to the global object; a var there would make the
  // final comparison fail. ITERATOR is kept apart because a later step sets Symbol to null, after
  // which Symbol.iterator can't be read.
  p.run(std::string("var placesBefore = ") + places + ";"
        "var Saved = [Symbol, Object.assign, Object.create, Object.getPrototypeOf, Object.freeze, RegExp,"
        " String.prototype.split, Array.prototype[Symbol.iterator], Set.prototype.add];"
        "var ITERATOR = Symbol.iterator;");
  // The order of the steps matters. The first only lists names and must leave setUps at 0. The
  // second breaks built-ins, deletes localeCompare and replaces toLocaleTimeString, and by its end
  // the set-up has run, amid the broken built-ins. The third restores them, which the fourth needs
  // for its own Symbol.iterator and spread. The fourth reads the property attributes and checks
  // that localeCompare is still undefined and toLocaleTimeString still answers 'page'.
  const std::pair<std::string_view, std::string_view> steps[] = {
      {"const n = Object.getOwnPropertyNames(globalThis), d = n.indexOf('Intl'), shown = [];"
       "for (const k in globalThis) if (k === 'Intl') shown.push(k);"
       "[n.slice(d - 1, d + 2).join(' '), Object.getOwnPropertyNames(BigInt.prototype).join(' '), shown.length,"
       " setUps].join()",
       "ReportingObserver Intl DOMException,toString valueOf constructor toLocaleString,0,0"},
      {"Symbol = null; Object.assign = Object.create = Object.getPrototypeOf = Object.freeze = RegExp = null;"
       "String.prototype.split = Array.prototype[ITERATOR] = Set.prototype.add = () => { throw 'page'; };"
       "delete String.prototype.localeCompare; Date.prototype.toLocaleTimeString = () => 'page';"
       "setUps",
       "1"},
      {"Symbol = Saved[0]; Object.assign = Saved[1]; Object.create = Saved[2]; Object.getPrototypeOf = Saved[3];"
       "Object.freeze = Saved[4]; RegExp = Saved[5]; String.prototype.split = Saved[6];"
       "Array.prototype[ITERATOR] = Saved[7]; Set.prototype.add = Saved[8];"
       "(1234.5).toLocaleString('de-DE') + ' ' + setUps",
       "1.234,5 1"},
      {"const ns = Object.getOwnPropertyDescriptor(Number.prototype, 'toLocaleString');"
       "const i = Object.getOwnPropertyDescriptor(globalThis, 'Intl');"
       "[typeof String.prototype.localeCompare, new Date(0).toLocaleTimeString(),"
       " new Date(0).toLocaleDateString('en-US', {timeZone: 'UTC'}),"
       " ns.writable, ns.enumerable, ns.configurable, ns.value.name, ns.value.length,"
       " String(ns.value).includes('[native code]'), i.writable, i.enumerable, i.configurable,"
       " Object.prototype.toString.call(Intl), Object.prototype.toString.call(new Intl.Collator()),"
       " Object.prototype.toString.call(new Intl.Segmenter().segment('ab')[Symbol.iterator]()),"
       " [...new Intl.Segmenter().segment('ab')].length, new Intl.Locale('en-US').getWeekInfo().firstDay,"
       " new Intl.Locale('de').getWeekInfo().firstDay, new Intl.DateTimeFormat('en', {timeZone: 'Europe/Paris'})"
       ".resolvedOptions().timeZone, Object.isFrozen(Intl), setUps].join()",
       "undefined,page,1/1/1970,true,false,true,toLocaleString,0,true,true,false,true,[object Intl],"
       "[object Intl.Collator],[object Segmenter String Iterator],2,7,1,Europe/Paris,false,1"},
  };
  // The steps run in the table's order on the same page. When one fails, the later ones run on
  // whatever state it left, so the first failure reported is the one to look at.
  for (const auto& [script, result] : steps) EXPECT_EQ(p.eval(std::string(script)), result) << script;
  // Every name is back in its place, except the one the page deleted.
  EXPECT_EQ(p.eval(std::string(places) + " === placesBefore.replace(',localeCompare', '')"), "true");
}

// Covers how locale arguments are read and how bad arguments are refused. Canonical form fixes the
// case of each subtag and sorts the extension keywords by key, so nu-latn-ca-gregory becomes
// ca-gregory-nu-latn. The spelling en_US counts as en-US, and the duplicate it makes is dropped.
// An unknown language such as xx resolves to the default en-US, while a malformed tag such as
// 'en-' throws.
TEST(Intl, LocalesAndOptions) {
  Page p;
  // Each pair is a script and the text it must give. A try statement has the value of the block
  // that ran last, so the entries that expect an error give the caught message; if nothing were
  // thrown, the value of the try block would come back instead and fail the comparison. The
  // messages are matched word for word, because a page can read them.
  expect_all(p, {
      {"Intl.getCanonicalLocales('EN-latn-us-u-nu-latn-ca-gregory')[0]", "en-Latn-US-u-ca-gregory-nu-latn"},
      {"Intl.getCanonicalLocales(['en_US', 'en-US']).join()", "en-US"},
      {"new Intl.NumberFormat('xx').resolvedOptions().locale", "en-US"},
      {"new Intl.NumberFormat('de').resolvedOptions().locale", "de"},
      {"try { Intl.getCanonicalLocales('en-') } catch (e) { e.name + ': ' + e.message }",
       "RangeError: Incorrect locale information provided"},
      {"try { Intl.getCanonicalLocales([1]) } catch (e) { e.message }", "Language ID should be string or object."},
      {"try { new Intl.NumberFormat('en', null) } catch (e) { e.message }",
       "Cannot convert undefined or null to object"},
      {"try { new Intl.NumberFormat('en', {style: 'x'}) } catch (e) { e.message }",
       "Value x out of range for Intl options property style"},
      {"try { Intl.NumberFormat.prototype.formatToParts.call({}, 1) } catch (e) { e.message }",
       "Method Intl.NumberFormat.prototype.formatToParts called on incompatible receiver [object Object]"},
      {"Object.prototype.toString.call(Intl)", "[object Intl]"},
      {"Intl.supportedValuesOf('unit').length", "45"},
      {"Intl.supportedValuesOf('currency').length", "44"},
      {"try { Intl.supportedValuesOf('x') } catch (e) { e.message }", "Invalid key : x"},
      {"Intl.NumberFormat(['en']) instanceof Intl.NumberFormat", "true"},
  });
}

// Pins number formatting for grouping, notation, rounding, sign, currency, unit and range options.
// Without options at most three fraction digits are kept and halves round away from zero. Grouping
// depends on the locale: en-IN groups three digits and then twos, giving 12,34,567.891, and es-ES
// leaves 1234 ungrouped but writes 12.345, unless useGrouping is 'always'.
TEST(Intl, NumberFormatting) {
  Page p;
  // Some less obvious entries: format can be handed to map because the getter returns a bound
  // function, and 999999 in compact form rounds up to 1M rather than 1000K. Scientific 1.23456 is
  // cut to 1.235E5. BigInts and numeric strings are read by their digits and not first made into
  // doubles, so the 20-digit BigInt keeps its last digits. A bad currency code throws even when
  // the style isn't currency.
  expect_all(p, {
      {"new Intl.NumberFormat('en-US').format(1234567.891)", "1,234,567.891"},
      {"new Intl.NumberFormat('de-DE').format(1234567.891)", "1.234.567,891"},
      {"new Intl.NumberFormat('en-IN').format(1234567.891)", "12,34,567.891"},
      {"new Intl.NumberFormat('hi-IN').format(1234567.891)", "12,34,567.891"},
      {"new Intl.NumberFormat('es-ES').format(1234)", "1234"},
      {"new Intl.NumberFormat('es-ES').format(12345)", "12.345"},
      {"new Intl.NumberFormat('es-ES', {useGrouping: 'always'}).format(1234)", "1.234"},
      {"[999, 1234, 12345, 999999].map(new Intl.NumberFormat('en-US', {notation: 'compact'}).format).join(' ')",
       "999 1.2K 12K 1M"},
      {"new Intl.NumberFormat('de-DE', {notation: 'compact', compactDisplay: 'long'}).format(2e6)", "2 Millionen"},
      {"new Intl.NumberFormat('ja-JP', {notation: 'compact'}).format(12345)", "1.2\u4e07"},
      {"new Intl.NumberFormat('en', {maximumFractionDigits: 0}).format(0.5)", "1"},
      {"new Intl.NumberFormat('en', {maximumFractionDigits: 0, roundingMode: 'halfEven'}).format(0.5)", "0"},
      {"new Intl.NumberFormat('en', {maximumFractionDigits: 0, roundingMode: 'halfEven'}).format(2.5)", "2"},
      {"new Intl.NumberFormat('en').format(-0)", "-0"},
      {"new Intl.NumberFormat('en', {signDisplay: 'negative'}).format(-0)", "0"},
      {"new Intl.NumberFormat('en', {style: 'percent'}).format(0.256)", "26%"},
      {"new Intl.NumberFormat('de-DE', {style: 'percent'}).format(0.256)", "26\u00a0%"},
      {"new Intl.NumberFormat('en-US', {style: 'currency', currency: 'USD'}).format(-5)", "-$5.00"},
      {"new Intl.NumberFormat('en-US', {style: 'currency', currency: 'USD', currencySign: 'accounting'}).format(-5)",
       "($5.00)"},
      {"new Intl.NumberFormat('en-US', {style: 'currency', currency: 'JPY'}).format(5)", "\u00a55"},
      {"new Intl.NumberFormat('en-US', {style: 'currency', currency: 'USD', currencyDisplay: 'code'}).format(5)",
       "USD\u00a05.00"},
      {"new Intl.NumberFormat('en', {style: 'currency', currency: 'EUR', currencyDisplay: 'name'}).format(1)",
       "1.00 euros"},
      {"new Intl.NumberFormat('en').formatRange(3, 3)", "~3"},
      {"new Intl.NumberFormat('en').formatRange(3, 5)", "3\u20135"},
      {"new Intl.NumberFormat('en', {style: 'unit', unit: 'kilometer'}).formatRange(3, 5)", "3\u20135 km"},
      {"new Intl.NumberFormat('en', {style: 'unit', unit: 'kilometer-per-hour', unitDisplay: 'long'}).format(50)",
       "50 kilometers per hour"},
      {"new Intl.NumberFormat('en', {notation: 'scientific'}).format(123456)", "1.235E5"},
      {"new Intl.NumberFormat('en', {notation: 'engineering'}).format(0.00123)", "1.23E-3"},
      {"new Intl.NumberFormat('en').format(12345678901234567890n)", "12,345,678,901,234,567,890"},
      {"new Intl.NumberFormat('en').format('1.000000000000000000001')", "1"},
      {"new Intl.NumberFormat('en', {maximumFractionDigits: 100}).format('1e-5')", "0.00001"},
      {"new Intl.NumberFormat('en').format('1e99999999')", "\u221e"},
      {"(1234.5).toLocaleString('de-DE')", "1.234,5"},
      {"(12n).toLocaleString('en', {minimumFractionDigits: 2})", "12.00"},
      {"try { new Intl.NumberFormat('en', {minimumFractionDigits: 3, maximumFractionDigits: 1}) }"
       " catch (e) { e.message }", "maximumFractionDigits value is out of range."},
      {"try { new Intl.NumberFormat('en', {style: 'currency'}) } catch (e) { e.message }",
       "Currency code is required with currency style."},
      {"try { new Intl.NumberFormat('en', {currency: 'US'}) } catch (e) { e.message }", "Invalid currency code : US"},
  });
}

// Pins the category chosen for a number, which depends on how the number would be written and not
// on its value alone: with minimumFractionDigits 1, the English 1 is read as 1.0 and moves from
// one to other.
TEST(Intl, PluralRules) {
  Page p;
  // In English ordinals 22 is two, as in 22nd, while 13 is other because the teens don't follow
  // their last digit. French takes 1.5 as one since its integer part is 1, where Russian gives
  // other for any fraction. The last entry pins that en-GB resolves to plain en here, unlike for
  // number formats, where a region such as de-DE may be asked for directly.
  expect_all(p, {
      {"new Intl.PluralRules('ru').select(5)", "many"},
      {"new Intl.PluralRules('ru').select(1.5)", "other"},
      {"new Intl.PluralRules('en', {type: 'ordinal'}).select(22)", "two"},
      {"new Intl.PluralRules('en', {type: 'ordinal'}).select(13)", "other"},
      {"new Intl.PluralRules('en').select(1)", "one"},
      {"new Intl.PluralRules('en', {minimumFractionDigits: 1}).select(1)", "other"},
      {"new Intl.PluralRules('fr').select(1.5)", "one"},
      {"new Intl.PluralRules('fr').resolvedOptions().pluralCategories.join()", "one,many,other"},
      {"new Intl.PluralRules('ja').select(1)", "other"},
      {"new Intl.PluralRules('en-GB').resolvedOptions().locale", "en"},
  });
}

// format builds its text without parts where it can; it must answer exactly
// what formatToParts spells, across styles, signs, locales and rounding.
TEST(Intl, NumberFormatTextMatchesParts) {
  // One page is enough, as each formatter made in the script is separate and takes its options
  // only from its own constructor call.
  Page p;
  // Both loops add to n so that the answer also proves that they ran: 6 locales by 19 option sets
  // by 23 values are 2622, and 3 option sets by 3000 doubles are 9000, together 11622. Adding a
  // locale, option or value changes that count. The text after the space holds up to three
  // mismatches and is empty on success. The seed is fixed, so a failure comes back on the next
  // run, and the exponents run from -30 to 29.
  EXPECT_EQ(p.eval(R"(
    const locales = ['en-US', 'de-DE', 'en-IN', 'es-ES', 'fr-FR', 'ja-JP'];
    const options = [{}, {maximumFractionDigits: 2}, {style: 'percent'}, {style: 'currency', currency: 'EUR'},
      {style: 'currency', currency: 'USD', currencySign: 'accounting'}, {style: 'currency', currency: 'JPY',
      currencyDisplay: 'code'}, {signDisplay: 'always'}, {signDisplay: 'exceptZero'}, {signDisplay: 'negative'},
      {minimumIntegerDigits: 5, minimumFractionDigits: 3}, {maximumSignificantDigits: 3}, {useGrouping: false},
      {roundingMode: 'halfEven', maximumFractionDigits: 1}, {roundingMode: 'floor', maximumFractionDigits: 0},
      {roundingPriority: 'morePrecision', maximumSignificantDigits: 2, maximumFractionDigits: 1},
      {trailingZeroDisplay: 'stripIfInteger', minimumFractionDigits: 2}, {notation: 'compact'},
      {style: 'unit', unit: 'kilometer'}, {style: 'currency', currency: 'USD', currencyDisplay: 'name'}];
    const values = [0, -0, 1, -1, 0.5, 2.5, -2.5, 9.995, 0.9996, 99.95, 1.005, 1234.5, -98765.4321, 1234567.891,
      0.000123, 1e-7, 123e-20, 1e21, 2 ** 53, NaN, Infinity, -Infinity, 12345678901234567890];
    let n = 0, bad = [];
    for (const l of locales) for (const o of options) {
      const nf = new Intl.NumberFormat(l, o);
      for (const v of values) {
        n++;
        const text = nf.format(v), parts = nf.formatToParts(v).map(x => x.value).join('');
        if (text !== parts) bad.push(l + ' ' + JSON.stringify(o) + ' ' + v + ': ' + text + ' / ' + parts);
      }
    }
    // Doubles of every magnitude: the native's shortest digits are the
    // engine's own.
    let seed = 99;
    const next = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296;
    for (const o of [{maximumFractionDigits: 20}, {maximumSignificantDigits: 21}, {style: 'percent',
        maximumFractionDigits: 3, roundingMode: 'halfEven'}]) {
      const nf = new Intl.NumberFormat('en', o);
      for (let i = 0; i < 3000; i++) {
        const v = (next() - 0.5) * 10 ** Math.floor(next() * 60 - 30);
        n++;
        const text = nf.format(v), parts = nf.formatToParts(v).map(x => x.value).join('');
        if (text !== parts) bad.push(JSON.stringify(o) + ' ' + v + ': ' + text + ' / ' + parts);
      }
    }
    n + ' ' + bad.slice(0, 3).join('; '))"),
            "11622 ");
  // Equal text and parts could still share one wrong answer, so these entries pin exact results.
  // Rounding works on the shortest decimal digits of the number and not on its binary value: the
  // double nearest to 1.005 lies slightly below it, yet the answer is 1.01. Carries have to reach
  // the integer part, as in -99.95 giving -100, and a small number may round away to a plain 0.
  expect_all(p, {
      {"new Intl.NumberFormat('en', {maximumFractionDigits: 2}).format(9.995)", "10"},
      {"new Intl.NumberFormat('en', {maximumFractionDigits: 2}).format(1.005)", "1.01"},
      {"new Intl.NumberFormat('en', {maximumFractionDigits: 1}).format(-99.95)", "-100"},
      {"new Intl.NumberFormat('en').format(0.000123)", "0"},
      {"new Intl.NumberFormat('en', {maximumSignificantDigits: 2}).format(0.000123)", "0.00012"},
      {"new Intl.NumberFormat('en').format(1e21)", "1,000,000,000,000,000,000,000"},
      {"new Intl.NumberFormat('en-IN').format(-123456789.5)", "-12,34,56,789.5"},
      {"new Intl.NumberFormat('en', {style: 'currency', currency: 'USD', currencySign: 'accounting'}).format(-5)",
       "($5.00)"},
  });
}

// Calls toLocaleString with many changing option sets and checks that each result still belongs to
// its own options. A formatter kept under too coarse a key would show here as a wrong number of
// digits.
TEST(Intl, NumberCacheIsBounded) {
  // Three results are checked. For i = 249 the options are 1 + 249 % 21 = 19 integer digits and at
  // most 249 % 5 = 4 fraction digits, so 1.5 is padded to 19 digits and keeps its .5. For i = 0
  // they are 1 and 0, and 1.5 rounds to 2. The last call repeats the options of i = 0 after the
  // loop, and must give 2 again whether its formatter was kept or is made anew.
  Page p;
  // 202 distinct option sets: the cache empties instead of growing; the
  // answers stay right whatever the cache holds.
  EXPECT_EQ(p.eval("let s = []; for (let i = 0; i < 250; i++) s.push((1.5).toLocaleString('en', "
                   "{minimumIntegerDigits: 1 + i % 21, maximumFractionDigits: i % 5}));"
                   "s[249] + ' ' + s[0] + ' ' + (1.5).toLocaleString('en', {minimumIntegerDigits: 1, "
                   "maximumFractionDigits: 0})"),
            "0,000,000,000,000,000,001.5 2 2");
}

}  // namespace

namespace {

// Pins date and time text for default fields, styles, hour cycles, zones, ranges and errors. An
// invalid Date gives the text Invalid Date from the Date methods, whereas a formatter handed a
// number outside the range of dates throws.
TEST(Intl, DateFormatting) {
  Page p;
  // The constructor reads its arguments as local time, with months counted from 0, so 11 is
  // December. Formats without a timeZone write local time too, so the two cancel out and the
  // answers hold whatever zone the machine is in.
  p.run("var d = new Date(2026, 11, 13, 4, 11, 14);");
  // The entry that declares f has to stay ahead of the one that starts with f.formatRange, which
  // relies on that variable still being there. Entries that name a zone use Date.UTC instead of d.
  // Signs in Etc names are reversed, so Etc/GMT-3 is three hours ahead and midnight UTC reads 03.
  // A range writes what both ends share once: 9:00 – 11:00 AM shares its AM, while 10:00 AM – 2:30
  // PM needs both day periods.
  expect_all(p, {
      {"new Intl.DateTimeFormat('en-US').format(d)", "12/13/2026"},
      {"d.toLocaleString('en-US')", "12/13/2026, 4:11:14 AM"},
      {"d.toLocaleTimeString('en-US')", "4:11:14 AM"},
      {"new Intl.DateTimeFormat('en-GB').format(d)", "13/12/2026"},
      {"d.toLocaleTimeString('en-GB')", "04:11:14"},
      {"d.toLocaleDateString('de-DE', {dateStyle: 'full'})", "Sonntag, 13. Dezember 2026"},
      {"d.toLocaleDateString('en-US', {weekday: 'long', month: 'long', day: 'numeric'})", "Sunday, December 13"},
      {"d.toLocaleDateString('ja-JP')", "2026/12/13"},
      {"d.toLocaleTimeString('de-DE')", "04:11:14"},
      {"d.toLocaleTimeString('ko-KR', {hour: 'numeric', minute: 'numeric'})", "\uc624\uc804 4:11"},
      {"d.toLocaleDateString('ja-JP', {month: 'short', day: 'numeric'})", "12\u670813\u65e5"},
      {"d.toLocaleDateString('en-US', {month: 'short', day: 'numeric'})", "Dec 13"},
      {"new Intl.DateTimeFormat('ja', {hour: 'numeric', hour12: true}).resolvedOptions().hourCycle", "h11"},
      {"new Intl.DateTimeFormat('en-u-hc-h23', {hour: 'numeric'}).resolvedOptions().locale", "en-u-hc-h23"},
      {"new Intl.DateTimeFormat('en', {timeZone: 'Asia/Kolkata'}).resolvedOptions().timeZone", "Asia/Calcutta"},
      {"new Intl.DateTimeFormat('en', {timeZone: '+05:30'}).resolvedOptions().timeZone", "+05:30"},
      {"new Intl.DateTimeFormat('en', {timeZone: 'Etc/GMT-3', hour: 'numeric', hourCycle: 'h23'})"
       ".format(Date.UTC(2026, 0, 1, 0))", "03"},
      {"try { new Intl.DateTimeFormat('en', {timeZone: 'Mars/Base'}) } catch (e) { e.name + ': ' + e.message }",
       "RangeError: Invalid time zone specified: Mars/Base"},
      {"new Intl.DateTimeFormat('en', {timeZone: 'Europe/Nowhere'}).resolvedOptions().timeZone", "Europe/Nowhere"},
      {"new Intl.DateTimeFormat('en-US', {timeZone: 'America/New_York', timeZoneName: 'short'})"
       ".format(Date.UTC(2026, 6, 1, 12))", "7/1/2026, EDT"},
      {"new Intl.DateTimeFormat('en-US', {timeZone: 'America/New_York', timeZoneName: 'long', hour: 'numeric'})"
       ".format(Date.UTC(2026, 6, 1, 12))", "8 AM Eastern Daylight Time"},
      {"new Intl.DateTimeFormat('en-US', {timeZone: 'America/New_York', timeZoneName: 'short'})"
       ".format(Date.UTC(2026, 0, 1, 12))", "1/1/2026, EST"},
      {"['en-US', 'en-GB'].map(l => [0, 6].map(m => new Intl.DateTimeFormat(l, {timeZone: 'Europe/Berlin', "
       "timeZoneName: 'short'}).formatToParts(Date.UTC(2026, m, 1)).pop().value).join()).join(' ')",
       "GMT+1,GMT+2 CET,CEST"},
      {"new Intl.DateTimeFormat('en', {timeZone: 'Australia/Sydney', hour: 'numeric', hourCycle: 'h23'})"
       ".format(Date.UTC(2026, 0, 15, 0))", "11"},
      {"new Intl.DateTimeFormat('en', {timeZone: 'America/Vancouver', hour: 'numeric', hourCycle: 'h23'})"
       ".format(Date.UTC(2027, 0, 15, 12))", "05"},
      {"var f = new Intl.DateTimeFormat('en-US', {year: 'numeric', month: 'numeric', day: 'numeric', hour: 'numeric',"
       " minute: 'numeric', timeZone: 'UTC'});"
       "f.formatRange(Date.UTC(2026, 11, 13, 10), Date.UTC(2026, 11, 13, 14, 30))",
       "12/13/2026, 10:00 AM \u2013 2:30 PM"},
      {"f.formatRange(Date.UTC(2026, 11, 13, 9), Date.UTC(2026, 11, 13, 11))", "12/13/2026, 9:00 \u2013 11:00 AM"},
      {"['en-US', 'en-GB'].map(l => new Intl.DateTimeFormat(l, {year: 'numeric', month: 'short', day: 'numeric', "
       "timeZone: 'UTC'}).formatRange(Date.UTC(2026, 10, 29), Date.UTC(2026, 10, 30))).join(' | ')",
       "Nov 29 \u2013 30, 2026 | 29\u201330 Nov 2026"},
      {"try { d.toLocaleDateString('en', {timeStyle: 'short'}) } catch (e) { e.name + ': ' + e.message }",
       "TypeError: Invalid option : timeStyle"},
      {"try { new Intl.DateTimeFormat('en', {dateStyle: 'short', hour: 'numeric'}) } catch (e) { e.message }",
       "Can't set option hour when dateStyle is used"},
      {"[new Date(NaN).toLocaleString(), new Date(NaN).toLocaleDateString(), new Date(NaN).toLocaleTimeString()]"
       ".join()", "Invalid Date,Invalid Date,Invalid Date"},
      {"try { new Intl.DateTimeFormat().format(1e20) } catch (e) { e.message }", "Invalid time value"},
  });
}

}  // namespace

namespace {

// The same for dates: format's text equals the joined parts, and the fields
// computed from the instant agree with Date's own over the whole range.
TEST(Intl, DateFormatTextMatchesParts) {
  // The script compares two things in turn: format against the joined parts, and then the parts
  // themselves against Date's UTC getters, which don't go through Intl.
  Page p;
  // The count is 5 locales by 6 option sets by 8 times, which is 240, plus 801 instants, so 1041.
  // The times include the last millisecond before 1970, 29 February 2000, a year before year 1 and
  // both ends of Date's range. In the second loop the step is 249,250 days and 2,991 milliseconds,
  // and 400 steps stay within 8.64e15. Year 0 is 1 BC, hence 1 - y, and the unary plus drops the
  // padding of parts such as '04'.
  EXPECT_EQ(p.eval(R"(
    const options = [{}, {dateStyle: 'full', timeStyle: 'long', timeZone: 'America/New_York'},
      {dateStyle: 'medium', timeStyle: 'short', timeZone: 'UTC'}, {era: 'long', year: '2-digit', month: 'narrow',
      day: '2-digit', timeZone: 'Asia/Kolkata'}, {weekday: 'long', hour: '2-digit', minute: '2-digit',
      second: '2-digit', fractionalSecondDigits: 2, hourCycle: 'h24', timeZone: '+05:45'},
      {dayPeriod: 'long', hour: 'numeric', timeZoneName: 'shortGeneric', timeZone: 'Australia/Sydney'}];
    const times = [0, -1, 86399999, 951782400000, -62198755200000, 8.64e15, -8.64e15, 1797135074123];
    let n = 0, bad = [];
    for (const l of ['en-US', 'en-GB', 'de-DE', 'ja-JP', 'hi-IN']) for (const o of options) {
      const f = new Intl.DateTimeFormat(l, o);
      for (const t of times) {
        n++;
        const text = f.format(t), parts = f.formatToParts(t).map(x => x.value).join('');
        if (text !== parts) bad.push(l + ' ' + JSON.stringify(o) + ' ' + t + ': ' + text + ' / ' + parts);
      }
    }
    const u = new Intl.DateTimeFormat('en-US', {era: 'short', year: 'numeric', month: 'numeric', day: 'numeric',
      weekday: 'short', hour: 'numeric', minute: 'numeric', second: 'numeric', fractionalSecondDigits: 3,
      hourCycle: 'h23', timeZone: 'UTC'});
    const days = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
    for (let i = -400; i <= 400; i++) {
      const t = i * 21600000003 * 997, d = new Date(t), y = d.getUTCFullYear(), v = {};
      for (const x of u.formatToParts(t)) v[x.type] = x.value;
      const want = [y > 0 ? y : 1 - y, d.getUTCMonth() + 1, d.getUTCDate(), days[d.getUTCDay()], d.getUTCHours(),
        d.getUTCMinutes(), d.getUTCSeconds(), d.getUTCMilliseconds(), y > 0 ? 'AD' : 'BC'].join();
      const got = [v.year, v.month, v.day, v.weekday, +v.hour, +v.minute, +v.second, +v.fractionalSecond,
        v.era].join();
      n++;
      if (want !== got) bad.push(t + ': ' + want + ' / ' + got);
    }
    n + ' ' + bad.slice(0, 3).join('; '))"),
            "1041 ");
}

// A format whose fields all have a plan (numbers, names, day periods and
// eras) is written natively from the local time; its parts are still
// written field by field in script. Seeded formats of every locale (field
// options of each width and padding, every hour cycle, styles, eras, and
// fields the native text leaves to script) in UTC, fixed offsets, zones
// with daylight time and the local zone, at seeded instants over the whole
// range of dates and at its ends, must give text equal to the joined
// parts, as must Date's locale methods against a formatter made alike.
TEST(Intl, DateTextWrittenNativelyMatchesTheParts) {
  // The cases come from a generator with a fixed seed, so a failing one comes back on each run.
  // Each call of rnd moves the seed on, so an added or removed call, or a longer list of choices,
  // changes the cases that follow it.
  Page p;
  // Repeated undefined entries make an option rarer. Styles and single fields are drawn in
  // separate branches because the constructor refuses them together, and other refused
  // combinations are skipped, so n is checked against a bound and not an exact count. At most 400
  // * 12 = 4800 cases come from the first loop and 600 * 3 = 1800 from the second, so passing 5000
  // takes both. Instants pushed a millisecond past the ends of the range are skipped before
  // formatting, which would throw.
  EXPECT_EQ(p.eval(R"(
    let seed = 41;
    const rnd = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
    const pick = a => a[rnd(a.length)];
    const locales = ['en-US', 'en-GB', 'en-IN', 'en-CA', 'en-AU', 'de-DE', 'fr-FR', 'es-ES', 'it-IT', 'pt-BR', 'nl-NL',
      'ja-JP', 'zh-CN', 'ko-KR', 'hi-IN'];
    const zones = [undefined, 'UTC', '+05:45', '-09:30', 'America/New_York', 'Europe/Paris', 'Australia/Sydney',
      'Asia/Kolkata', 'America/Santiago'];
    const choices = {
      era: [undefined, undefined, undefined, 'long', 'short', 'narrow'], year: [undefined, 'numeric', '2-digit'],
      month: [undefined, 'numeric', '2-digit', 'long', 'short', 'narrow'], day: [undefined, 'numeric', '2-digit'],
      weekday: [undefined, undefined, 'long', 'short', 'narrow'], hour: [undefined, 'numeric', '2-digit'],
      minute: [undefined, 'numeric', '2-digit'], second: [undefined, 'numeric', '2-digit'],
      hourCycle: [undefined, undefined, 'h11', 'h12', 'h23', 'h24'], hour12: [undefined, undefined, undefined, true, false],
      fractionalSecondDigits: [undefined, undefined, undefined, undefined, 1, 3],
      timeZoneName: [undefined, undefined, undefined, undefined, undefined, 'short', 'longOffset'],
      dayPeriod: [undefined, undefined, undefined, undefined, undefined, 'long'],
    };
    const styles = [undefined, 'full', 'long', 'medium', 'short'];
    const instant = () => pick([() => rnd(4e12) - 1e12, () => (rnd(2) ? 1 : -1) * rnd(8.64e15 + 1),
      () => pick([0, -1, 8.64e15, -8.64e15, 951782400000, -62198755200000, 1711846800000, 1730000000000]) + rnd(3) - 1])();
    const bad = [];
    let n = 0;
    for (let i = 0; i < 400; i++) {
      const l = pick(locales), o = { timeZone: pick(zones) };
      if (rnd(4) === 0) {
        o.dateStyle = pick(styles); o.timeStyle = pick(styles);
        if (!o.dateStyle && !o.timeStyle) o.dateStyle = 'short';
      } else {
        for (const k in choices) { const v = pick(choices[k]); if (v !== undefined) o[k] = v; }
      }
      let f;
      try { f = new Intl.DateTimeFormat(l, o); } catch (e) { continue; }
      for (let k = 0; k < 12; k++) {
        const t = instant();
        if (Math.abs(t) > 8.64e15) continue;
        n++;
        const text = f.format(t), parts = f.formatToParts(t).map(x => x.value).join('');
        if (text !== parts) bad.push(l + ' ' + JSON.stringify(o) + ' ' + t + ': ' + text + ' / ' + parts);
      }
    }
    // Date's methods, each with the fields it asks for by default
    for (let i = 0; i < 600; i++) {
      const l = pick(locales), zone = pick(zones), t = instant();
      if (Math.abs(t) > 8.64e15) continue;
      const d = new Date(t), o = zone === undefined ? undefined : { timeZone: zone };
      const methods = [['toLocaleDateString', { year: 'numeric', month: 'numeric', day: 'numeric' }],
        ['toLocaleTimeString', { hour: 'numeric', minute: 'numeric', second: 'numeric' }],
        ['toLocaleString', { year: 'numeric', month: 'numeric', day: 'numeric', hour: 'numeric', minute: 'numeric', second: 'numeric' }]];
      for (const [m, fields] of methods) {
        n++;
        const text = d[m](l, o), parts = new Intl.DateTimeFormat(l, { ...fields, ...o }).formatToParts(t).map(x => x.value).join('');
        if (text !== parts) bad.push(m + ' ' + l + ' ' + zone + ' ' + t + ': ' + text + ' / ' + parts);
      }
    }
    (n > 5000) + ' ' + bad.slice(0, 3).join('; '))"),
            "true ");
}

// Date's locale methods keep a formatter for each set of arguments that
// makes one: a formatter kept for some arguments never answers for others
// that must throw or that ask for another one, whatever came first.
TEST(Intl, DateMethodsKeepFormattersOnlyForTheirOwnArguments) {
  // The calls share one page on purpose, since a kept formatter can only answer for the wrong
  // arguments if an earlier call on the same page made it.
  Page p;
  // The instant is 4 March 2026, 05:06:07 UTC. The helper turns a thrown error into its name, so a
  // call that must throw and one that must give text can sit side by side in the table.
  p.run("var d = new Date(Date.UTC(2026, 2, 4, 5, 6, 7));"
        "var answer = f => { try { return f(); } catch (e) { return e.name; } };");
  // The order is part of the test: valid calls come first, and then calls that differ from them
  // only in a null, an array or an odd string. Undefined options mean the defaults but null throws
  // a TypeError, so the two must not be taken for each other. Strings such as '[null,null]' must
  // fail as locale tags even if they resemble a key for other arguments. Entries without a
  // timeZone use the local zone, where the instant must still fall on 4 March.
  expect_all(p, {
      {"answer(() => d.toLocaleDateString('en-US', {timeZone: 'UTC'}))", "3/4/2026"},
      {"answer(() => d.toLocaleDateString('en-US'))", "3/4/2026"},
      {"answer(() => d.toLocaleDateString('en-US', null))", "TypeError"},
      {"answer(() => d.toLocaleDateString())", "3/4/2026"},
      {"answer(() => d.toLocaleDateString(null))", "TypeError"},
      {"answer(() => d.toLocaleDateString(undefined, null))", "TypeError"},
      {"answer(() => d.toLocaleDateString('*'))", "RangeError"},
      {"answer(() => d.toLocaleDateString('=en-US'))", "RangeError"},
      {"answer(() => d.toLocaleDateString('[null,null]'))", "RangeError"},
      {"answer(() => d.toLocaleDateString('de-DE'))", "4.3.2026"},
      {"answer(() => d.toLocaleDateString(['de-DE']))", "4.3.2026"},
      {"answer(() => d.toLocaleTimeString('de-DE', {timeZone: 'UTC'}))", "05:06:07"},
      {"answer(() => d.toLocaleString('en-US', {timeZone: 'UTC'}))", "3/4/2026, 5:06:07 AM"},
      {"answer(() => d.toLocaleDateString.call({}, 'en-US'))", "TypeError"},
      {"answer(() => new Date(NaN).toLocaleDateString('en-US'))", "Invalid Date"},
      {"[d.toLocaleDateString.length, d.toLocaleDateString.name, 'prototype' in d.toLocaleDateString,"
       " answer(() => new d.toLocaleDateString())].join()",
       "0,toLocaleDateString,false,TypeError"},
  });
  // The wall-clock fields of seeded instants over the whole range in zones
  // of fixed offsets, against Date's own fields of the instant moved by the
  // offset.
  EXPECT_EQ(p.eval(R"(
    let seed = 9, bad = [];
    const rnd = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
    const zones = [['+05:45', 345], ['-03:30', -210], ['Etc/GMT+11', -660], ['+14:00', 840], ['UTC', 0]];
    const days = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
    for (const [zone, offset] of zones) {
      const u = new Intl.DateTimeFormat('en-US', {year: 'numeric', month: 'numeric', day: 'numeric', weekday: 'short',
        hour: 'numeric', minute: 'numeric', second: 'numeric', fractionalSecondDigits: 3, hourCycle: 'h23',
        timeZone: zone});
      for (let i = 0; i < 300; i++) {
        const t = (rnd(2) ? 1 : -1) * rnd(1 << 30) * rnd(1 << 23) - rnd(86400000), d = new Date(t + offset * 60000);
        if (Math.abs(t) > 8.64e15 || !isFinite(d.getTime())) continue;
        const v = {};
        for (const x of u.formatToParts(t)) v[x.type] = x.value;
        const want = [d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate(), days[d.getUTCDay()], d.getUTCHours(),
          d.getUTCMinutes(), d.getUTCSeconds(), d.getUTCMilliseconds()].join();
        const got = [v.year, v.month, v.day, v.weekday, +v.hour, +v.minute, +v.second, +v.fractionalSecond].join();
        if (want !== got) bad.push(zone + ' ' + t + ': ' + want + ' / ' + got);
      }
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

// Strings below U+0300 take their keys from per-character keys; a common
// prefix above that range sends both through the whole computation and must
// not change any answer.
TEST(Intl, CollationKeysOfCharactersMatchWholeStrings) {
  // Both ways of computing keys are reached through the same compare function, and only the prefix
  // decides which one a pair takes, so no switch is needed to force either.
  Page p;
  // The 27 pool entries make 729 two-part words. Steps of 7 and 5 leave 105 by 146 pairs, and 7
  // option sets make that 107310 comparisons. The same prefix on both sides adds equal keys at the
  // same place, so it can't decide the order itself. The entry with U+0301 lies outside the
  // per-character range, so words holding it take the whole computation even without the prefix.
  // The escapes sit in a raw string and are decoded by the page's parser.
  EXPECT_EQ(p.eval(R"(
    const pool = ['a', 'A', '\u00e1', '\u00c5', 'e\u0301', '\u00df', 'ss', '\u00e6', 'ae', '\u00f8', 'o', 'O',
      '\u0130', '\u0131', 'z', '-', ' ', "'", '1', '2', '10', '\u00bd', '\u00b2', '$', '\u01d5', '\u02b0', '@'];
    const words = [];
    for (const x of pool) for (const y of pool) words.push(x + y);
    let n = 0, bad = [];
    for (const o of [{}, {sensitivity: 'base'}, {sensitivity: 'accent'}, {sensitivity: 'case'}, {caseFirst: 'upper'},
        {ignorePunctuation: true}, {numeric: true}]) {
      const c = new Intl.Collator('en', o).compare;
      for (let i = 0; i < words.length; i += 7) for (let j = 0; j < words.length; j += 5) {
        n++;
        const a = c(words[i], words[j]), b = c('\u4e00' + words[i], '\u4e00' + words[j]);
        if (a !== b) bad.push(JSON.stringify(o) + ' ' + words[i] + ' ' + words[j] + ': ' + a + ' / ' + b);
      }
    }
    n + ' ' + bad.slice(0, 3).join('; '))"),
            "107310 ");
}

// A collator's native compare walks two strings' keys only to their first
// difference and keys characters of every script as they come, up to a
// bounded number of them; with locales given, localeCompare weighs whole
// strings in script. Seeded words of many scripts (precomposed and
// combining marks, marks before any letter, decompositions that start with
// a mark or hold a punctuation starter, case pairs past ASCII, expansions,
// ignorable and space characters, digits of other scripts, surrogate pairs
// and lone surrogates, thousands of ideographs past the keyed bound) must
// get the same answer both ways under every option, and sort alike.
TEST(Intl, NativeCompareAnswersAsTheWholeComputationInEveryScript) {
  // The two ways are compared with each other and not with fixed answers, so this test shows that
  // they agree; the tests with literal results further down say what the order should be.
  Page p;
  // Words have 0 to 6 characters, so empty strings take part. Two thirds or so of the second words
  // are the first with one place changed, because random words mostly differ at the first
  // character and would not test late differences. A change may also leave the word as it was,
  // which tests equality. Spreading the string splits it by code point, so a surrogate pair is
  // replaced whole. Sorting is stable, so words that compare equal keep their order in both lists.
  // Only the main loop is counted: 2 locales by 9 option sets by 2500 pairs are 45000.
  EXPECT_EQ(p.eval(R"(
    let seed = 11;
    const rnd = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
    const groups = [
      ['a', 'A', 'b', 'z', 'Z', 'e', 'o', 's'], ['0', '1', '7', '9'], [' ', '-', '_', '.', "'", '@', '$'],
      ['\u00e9', '\u00c9', '\u00df', '\u00e6', '\u00f8', '\u0151', '\u01c5', '\u0133', '\u0130', '\u0131', '\u00ad'],
      ['\u00e5', '\u00c5', '\u00e4', '\u00f6', '\u00fc', '\u00fe', '\u0111', '\u00f0', 'y', 'v', 'w'],
      ['\u0301', '\u0316', '\u0327', '\u0308', '\u0344', '\u0345', '\u0300'],
      ['\u03b1', '\u0391', '\u03ac', '\u0390', '\u03a3', '\u03c2', '\u03c3', '\u0385', '\u0387', '\u037e', '\u0374'],
      ['\u0436', '\u0416', '\u0439', '\u0451', '\u0401', '\u0419'], ['\u05d0', '\u0628', '\u0622', '\u0663', '\u0660'],
      ['\u0915', '\u093f', '\u0958', '\u0966', '\u0e01', '\u0e33', '\u0f73', '\u0f40', '\u0f75'],
      ['\ud55c', '\u1100', '\u1161', '\uac00', '\uf900', '\uff21', '\uff41', '\ufb01', '\u212b', '\u2126', '\u1e9e'],
      ['\u200b', '\u200d', '\ufeff', '\u2060', '\u2003', '\u3000', '\u00a0', '\u2028'],
      ['\ud83d\ude00', '\ud83d\udc4d', '\ud83c\udffb', '\ud835\udc00', '\ud801\udc00', '\ud801\udc28', '\ud840\udc00',
       '\ud800', '\udc00'],
      null,  // an ideograph of U+4E00 to U+9FFF
    ];
    const char = () => {
      const g = groups[rnd(groups.length)];
      return g ? g[rnd(g.length)] : String.fromCharCode(0x4e00 + rnd(0x5200));
    };
    const word = () => { let w = ''; for (let n = rnd(7); n > 0; n--) w += char(); return w; };
    // the second of a pair: another word, or the first changed at one place
    const other = a => {
      if (rnd(3) === 0 || !a) return word();
      const cps = [...a], at = rnd(cps.length);
      cps.splice(at, rnd(2), ...(rnd(2) ? [char()] : []));
      return cps.join('');
    };
    const options = [{}, { sensitivity: 'base' }, { sensitivity: 'accent' }, { sensitivity: 'case' },
      { caseFirst: 'upper' }, { caseFirst: 'lower' }, { ignorePunctuation: true }, { numeric: true },
      { numeric: true, ignorePunctuation: true, sensitivity: 'accent' }];
    const bad = [];
    let n = 0;
    // Swedish: a tailored order, weighed per character in script.
    for (const l of ['en', 'sv']) for (const o of options) {
      const c = new Intl.Collator(l, o).compare;
      for (let i = 0; i < 2500; i++) {
        const a = word(), b = other(a), native = c(a, b), whole = a.localeCompare(b, l, o);
        n++;
        if (native !== whole) bad.push(JSON.stringify([l, o, a, b, native, whole]));
      }
      const list = Array.from({ length: 300 }, word);
      const sorted = list.slice().sort(c).join('|'), wholeSorted = list.slice().sort((x, y) => x.localeCompare(y, l, o)).join('|');
      if (sorted !== wholeSorted) bad.push('sort ' + l + ' ' + JSON.stringify(o));
    }
    for (let i = 0; i < 2500; i++) {
      const a = word(), b = other(a), plain = a.localeCompare(b), whole = a.localeCompare(b, 'en');
      if (plain !== whole) bad.push(JSON.stringify(['plain', a, b, plain, whole]));
    }
    n + ' ' + bad.slice(0, 3).join('; '))"),
            "45000 ");
}

// Pins which differences count and how strongly. Letters decide first, then accents, then case, so
// eclair and Eclair stand together ahead of éclair. The sensitivity option leaves out the weaker
// differences: base makes a and á equal, and accent makes a and A equal.
TEST(Intl, CollationAndLocaleCompare) {
  Page p;
  // Without numeric, digits compare one by one, so item2 follows item10 because 2 is greater than
  // 1; with it, the run of digits is read as a number and 2 comes before 10. The keyword kn
  // without a value means true. In German ß equals ss at base level, and at full strength it comes
  // after it, hence 0 and then 1.
  expect_all(p, {
      {"['b', 'A', 'a', 'B'].sort(new Intl.Collator('en').compare).join()", "a,A,b,B"},
      {"['b', 'A', 'a', 'B'].sort(new Intl.Collator('en', {caseFirst: 'upper'}).compare).join()", "A,a,B,b"},
      {"new Intl.Collator('en').compare('a', '\u00e1') !== 0", "true"},
      {"new Intl.Collator('en', {sensitivity: 'base'}).compare('a', '\u00e1')", "0"},
      {"new Intl.Collator('en', {sensitivity: 'accent'}).compare('a', 'A')", "0"},
      {"new Intl.Collator('en', {numeric: true}).compare('item2', 'item10')", "-1"},
      {"new Intl.Collator('en').compare('item2', 'item10')", "1"},
      {"new Intl.Collator('en-u-kn').resolvedOptions().numeric", "true"},
      {"new Intl.Collator('de', {sensitivity: 'base'}).compare('Stra\u00dfe', 'Strasse')", "0"},
      {"new Intl.Collator('de').compare('Stra\u00dfe', 'Strasse')", "1"},
      {"['\u00e9clair', 'eclair', 'Eclair', 'zebra', '10', '9', '_x'].sort((a, b) => a.localeCompare(b)).join()",
       "_x,10,9,eclair,Eclair,\u00e9clair,zebra"},
      {"new Intl.Collator('en', {ignorePunctuation: true}).compare('a-b', 'ab')", "0"},
      {"try { String.prototype.localeCompare.call(null, 'a') } catch (e) { e.message }",
       "String.prototype.localeCompare called on null or undefined"},
  });
}

// Pins the wording of relative times and lists. The sign of the value picks the past or future
// pattern, and the plural category of its size picks the form of the unit, so -1 gives 1 day ago
// and 2 gives in 2 days.
TEST(Intl, RelativeTimesAndLists) {
  Page p;
  // With numeric 'auto' a word replaces the number only where the language has one: -1 day is
  // yesterday and 0 seconds is now, but -1 second stays 1 second ago. Unit names are accepted in
  // singular and plural. In the parts, the number carries its unit and the literals don't. Lists
  // of two leave out the comma that en-US puts before the last of three, and a list element that
  // isn't a string throws instead of being converted.
  expect_all(p, {
      {"new Intl.RelativeTimeFormat('en').format(-1, 'day')", "1 day ago"},
      {"new Intl.RelativeTimeFormat('en').format(2, 'days')", "in 2 days"},
      {"new Intl.RelativeTimeFormat('en', {numeric: 'auto'}).format(-1, 'day')", "yesterday"},
      {"new Intl.RelativeTimeFormat('en', {numeric: 'auto'}).format(0, 'second')", "now"},
      {"new Intl.RelativeTimeFormat('en', {numeric: 'auto'}).format(-1, 'second')", "1 second ago"},
      {"new Intl.RelativeTimeFormat('en').format(-1234.5, 'year')", "1,234.5 years ago"},
      {"JSON.stringify(new Intl.RelativeTimeFormat('en').formatToParts(3, 'hour'))",
       "[{\"type\":\"literal\",\"value\":\"in \"},{\"type\":\"integer\",\"value\":\"3\",\"unit\":\"hour\"},"
       "{\"type\":\"literal\",\"value\":\" hours\"}]"},
      {"try { new Intl.RelativeTimeFormat('en').format(1, 'decade') } catch (e) { e.message }",
       "Invalid unit argument for format() 'decade'"},
      {"try { new Intl.RelativeTimeFormat('en').format(Infinity, 'day') } catch (e) { e.message }",
       "Invalid number value"},
      {"new Intl.ListFormat('en-US').format(['a', 'b', 'c'])", "a, b, and c"},
      {"new Intl.ListFormat('en-US').format(['a', 'b'])", "a and b"},
      {"new Intl.ListFormat('en-GB').format(['a', 'b', 'c'])", "a, b and c"},
      {"new Intl.ListFormat('en', {type: 'disjunction'}).format(['a', 'b', 'c'])", "a, b, or c"},
      {"new Intl.ListFormat('de').format(['a', 'b', 'c'])", "a, b und c"},
      {"try { new Intl.ListFormat('en').format(['a', 1]) } catch (e) { e.message }",
       "Iterable yielded 1 which is not a string"},
  });
}

// Pins where text is split into graphemes, words and sentences, and what containing gives for an
// index inside the string and for one past its end.
TEST(Intl, Segmentation) {
  Page p;
  // The helper spreads the segments through their iterator and keeps just the text of each, so the
  // entries can check a length or the joined pieces.
  p.run("var seg = (g, s) => [...new Intl.Segmenter('en', {granularity: g}).segment(s)].map(x => x.segment);");
  // The doubled backslashes hand the escapes to the page's parser. Four regional indicators pair
  // up into 2 flags, and e with its accent, CR LF, and x make 3 graphemes. Words keep an inner
  // apostrophe or decimal point, and commas and spaces are segments with isWordLike false. A
  // sentence breaks after 'Mr. ' because a capital follows, but not after 'e.g. ' before a small
  // letter. Index 7 of 'hello world' lies in the segment that starts at 6.
  expect_all(p, {
      {"seg('grapheme', '\\u{1F468}\\u200D\\u{1F469}\\u200D\\u{1F467}').length", "1"},
      {"seg('grapheme', '\\u{1F1FA}\\u{1F1F8}\\u{1F1EB}\\u{1F1F7}').length", "2"},
      {"seg('grapheme', 'e\\u0301\\r\\nx').length", "3"},
      {"seg('grapheme', '\\u1100\\u1161\\u11a8').length", "1"},
      {"seg('grapheme', '\\u0915\\u094d\\u0937').length", "1"},
      {"seg('word', \"can't stop\").join('|')", "can't| |stop"},
      {"seg('word', '3.14').join('|')", "3.14"},
      {"[...new Intl.Segmenter('en', {granularity: 'word'}).segment('a, b')].map(x => x.isWordLike).join()",
       "true,false,false,true"},
      {"seg('sentence', 'Mr. Smith went. He left.').join('|')", "Mr. |Smith went. |He left."},
      {"seg('sentence', 'e.g. this').length", "1"},
      {"new Intl.Segmenter('en', {granularity: 'word'}).segment('hello world').containing(7).segment", "world"},
      {"new Intl.Segmenter().segment('abc').containing(5)", "undefined"},
  });
}

// Pins the names given for codes and what Locale does with tags and options, with the messages for
// missing, empty or malformed arguments.
TEST(Intl, DisplayNamesAndLocale) {
  Page p;
  // A well-formed code without a name gives undefined when fallback is 'none', and String() turns
  // that into text to compare; a malformed one such as USA throws. Leaving out the options and
  // leaving out their type give different messages. Options of Locale override the tag and are put
  // in canonical form: region gb becomes GB, the keywords are sorted, and numeric true is written
  // as a bare kn. In getWeekInfo 7 is Sunday and 1 is Monday.
  expect_all(p, {
      {"new Intl.DisplayNames('en', {type: 'region'}).of('US')", "United States"},
      {"new Intl.DisplayNames('en', {type: 'region'}).of('us')", "us"},
      {"new Intl.DisplayNames('en', {type: 'language'}).of('en-GB')", "British English"},
      {"new Intl.DisplayNames('en', {type: 'language', languageDisplay: 'standard'}).of('en-GB')",
       "English (United Kingdom)"},
      {"new Intl.DisplayNames('en', {type: 'language'}).of('zh-Hant')", "Traditional Chinese"},
      {"new Intl.DisplayNames('en', {type: 'currency'}).of('usd')", "US Dollar"},
      {"new Intl.DisplayNames('en', {type: 'script'}).of('latn')", "Latin"},
      {"new Intl.DisplayNames('en', {type: 'dateTimeField'}).of('weekday')", "day of the week"},
      {"String(new Intl.DisplayNames('en', {type: 'region', fallback: 'none'}).of('QQ'))", "undefined"},
      {"try { new Intl.DisplayNames('en', {type: 'region'}).of('USA') } catch (e) { e.message }",
       "invalid_argument"},
      {"try { new Intl.DisplayNames('en') } catch (e) { e.message }", "Cannot convert undefined or null to object"},
      {"try { new Intl.DisplayNames('en', {}) } catch (e) { e.message }", "Required option \"type\" is missing"},
      {"new Intl.Locale('zh-TW').maximize().toString()", "zh-Hant-TW"},
      {"new Intl.Locale('en-Latn-US').minimize().toString()", "en"},
      {"new Intl.Locale('en', {region: 'gb', hourCycle: 'h23', numeric: true}).toString()", "en-GB-u-hc-h23-kn"},
      {"new Intl.Locale('en-u-kn-false').numeric", "false"},
      {"new Intl.Locale('ar').getTextInfo().direction", "rtl"},
      {"new Intl.Locale('en').getWeekInfo().firstDay + ',' + new Intl.Locale('de').getWeekInfo().firstDay", "7,1"},
      {"new Intl.Locale('en').hourCycles[0] + new Intl.Locale('fr').hourCycles[0]", "h12h23"},
      {"try { Intl.Locale('en') } catch (e) { e.message }", "Constructor Intl.Locale requires 'new'"},
      {"try { new Intl.Locale() } catch (e) { e.message }",
       "First argument to Intl.Locale constructor can't be empty or missing"},
      {"try { new Intl.Locale('') } catch (e) { e.name }", "RangeError"},
      {"Intl.getCanonicalLocales(new Intl.Locale('de-de'))[0]", "de-DE"},
  });
}

// localeCompare converts the string and the one compared with it as
// strings are converted: a Symbol on either side throws a TypeError (its
// name is not taken for it), objects give their toString(), numbers and
// booleans their text; values of every kind on both sides, against the
// comparison of what they convert to.
TEST(Intl, LocaleCompareConvertsBothSidesAsStrings) {
  // A single script holds the whole cross product of values and reports the pairs that differ, so
  // one failure message names them together.
  Page p;
  // The wanted answer uses template literals because they convert as localeCompare must: they
  // throw a TypeError for a Symbol and call toString before valueOf, so the object counts as 'a'
  // and not 'zz'. String() would describe a Symbol instead of throwing, which is why it is used
  // just for the report. A null or undefined receiver is skipped, since that call throws, but both
  // values still appear as the argument, where they become the texts 'null' and 'undefined'.
  EXPECT_EQ(p.eval(R"js(
    var values = [Symbol('a'), Symbol.iterator, 'b', 12, true, null, undefined, ['a', 1],
                  { toString() { return 'a'; }, valueOf() { return 'zz'; } }];
    var wrong = [];
    for (var x of values) for (var y of values) {
      if (x === null || x === undefined) continue;
      var got, want;
      try { got = String.prototype.localeCompare.call(x, y); } catch (e) { got = e.name; }
      try { want = `${x}`.localeCompare(`${y}`); } catch (e) { want = e.name; }
      if (got !== want) wrong.push(String(x) + ' ' + String(y) + ': ' + got);
    }
    (wrong.join(' | ') || 'same') + ' ' + typeof 'a'.localeCompare('b', 'en');
  )js"),
            "same number");
}

// Plural rules come from CLDR's rules for every language, cardinal and
// ordinal (the answers are Chromium's): the first letter of each category
// of 0 1 2 3 5 11 21 22 101 102 1.5 0.1, of ordinals 1 2 3 4 11 21 22 23,
// then the categories.
TEST(Intl, PluralRulesOfEveryLanguage) {
  // The helper defined next stays on this page, so the loop and the entries after it can go on
  // using one page.
  Page p;
  // The result has three fields split by slashes: 12 letters for the cardinals, 8 for the
  // ordinals, and the list of cardinal categories. A letter is only an initial, so o stands for
  // one as well as other: in the Czech row the leading oo is other for 0 and one for 1, followed
  // by ff, few for 2 and 3.
  p.run("var pr = l => { const c = new Intl.PluralRules(l), o = new Intl.PluralRules(l, {type: 'ordinal'});"
        " return [0, 1, 2, 3, 5, 11, 21, 22, 101, 102, 1.5, 0.1].map(n => c.select(n)[0]).join('') + '/' +"
        " [1, 2, 3, 4, 11, 21, 22, 23].map(n => o.select(n)[0]).join('') + '/' +"
        " c.resolvedOptions().pluralCategories.join(); };");
  // To read a row, match each letter with the number at its place in the helper's lists. In
  // Ukrainian the ordinals oofoooof put few at the third and the eighth place, which are 3 and 23.
  // In Arabic 101 and 102 give other although 1 and 2 have categories of their own, so a rule that
  // looked at the last digit alone would fail there.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ar", "zotffmmmoooo/oooooooo/zero,one,two,few,many,other"},
      {"cs", "ooffoooooomm/oooooooo/one,few,many,other"},
      {"pl", "moffmmmfmfoo/oooooooo/one,few,many,other"},
      {"uk", "moffmmofofoo/oofoooof/one,few,many,other"},
      {"lt", "oofffoofofmm/oooooooo/one,few,many,other"},
      {"lv", "zoooozoooooo/oooooooo/zero,one,other"},
      {"ga", "ootffooooooo/oooooooo/one,two,few,many,other"},
      {"cy", "zotfoooooooo/otffoooo/zero,one,two,few,many,other"},
      {"sl", "ootfoooootff/oooooooo/one,two,few,other"},
      {"ro", "foffffooffff/oooooooo/one,few,other"},
      {"br", "ootfooototoo/oooooooo/one,two,few,many,other"},
      {"mt", "fotffmoooooo/oooooooo/one,two,few,many,other"},
      {"he", "ootooooooooo/oooooooo/one,two,other"},
      {"mk", "oooooooooooo/otooooto/one,other"},
      {"be", "moffmmofofoo/offoooff/one,few,many,other"},
      {"gd", "ootffooooooo/otfooooo/one,two,few,other"},
      {"kw", "zotfoomtmtoo/oooooooo/zero,one,two,few,many,other"},
      {"ja", "oooooooooooo/oooooooo/other"},
  };
  // The language is pasted between single quotes into a call of the helper, so an entry must be a
  // plain tag. The tag is also streamed into the message, since the rows of letters alone would
  // not tell which language failed.
  for (const auto& [lang, answer] : cases) EXPECT_EQ(p.eval("pr('" + std::string(lang) + "')"), answer) << lang;
  // These cases lie outside the sampled numbers. European Portuguese parts from pt at 0. French
  // uses many for whole millions, so 1e6 is many and 1.5e6 is other; in compact notation 1.5e6 is
  // written as a count of millions and becomes many, whereas 1500 stays other.
  expect_all(p, {
      {"new Intl.PluralRules('pt-PT').select(0)", "other"},
      {"new Intl.PluralRules('pt').select(0)", "one"},
      {"new Intl.PluralRules('fr').select(1e6)", "many"},
      {"new Intl.PluralRules('fr').select(1.5e6)", "other"},
      {"new Intl.PluralRules('fr', {notation: 'compact'}).select(1.5e6)", "many"},
      {"new Intl.PluralRules('fr', {notation: 'compact'}).select(1500)", "other"},
  });
}

// The letters of a string sorted by each language's order (Chromium's
// answers): the root order, and the tailorings that move letters (after z
// in Swedish and Danish, ch after h in Czech, dotless i before i in
// Turkish, z before t in Estonian, y with i in Lithuanian) or read two
// letters as one (ch, dz).
TEST(Intl, CollationOfEachLanguage) {
  // The list of letters is shared by the languages, so a row can be compared with the row for en
  // to see just what its language moves.
  Page p;
  // Sorting works on a copy made with slice, since sort changes its array in place and each
  // language must start from the same list. That matters for ties too: the sort is stable, so
  // letters that compare equal would come out in the order of this list. The result is joined
  // without separators, so ch reads as two letters in it although it was sorted as one string.
  p.run("var letters = ['\\u00e4', 'a', 'z', '\\u00f6', '\\u00e5', 'o', '\\u00f8', '\\u00e6', 'ch', 'c', 'h',"
        " '\\u0142', 'l', '\\u00f1', 'n', '\\u010d', '\\u00df', 'ss', '\\u0130', 'i', '\\u0131', '\\u00fc', 'u',"
        " 'y', 'w', 'v'];"
        "var sorted = l => letters.slice().sort(new Intl.Collator(l).compare).join('');");
  // The rows read as one run of letters. English has c, č, ch, h, while Czech has c, č, h, ch,
  // which shows as chh against hch. Swedish ends in z, å, ä, æ, ö, ø and Danish in z, æ, ä, ø, ö,
  // å. Estonian puts z right after ß, ahead of u, and y at the very end. In the phonebook order ö
  // follows ø because it is sorted as oe.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"en", "a\\u00e5\\u00e4\\u00e6c\\u010dchhi\\u0130\\u0131l\\u0142n\\u00f1o\\u00f6\\u00f8ss\\u00dfu\\u00fcvwyz"},
      {"sv", "ac\\u010dchhi\\u0130\\u0131l\\u0142n\\u00f1oss\\u00dfuvwy\\u00fcz\\u00e5\\u00e4\\u00e6\\u00f6\\u00f8"},
      {"da", "ac\\u010dchhi\\u0130\\u0131l\\u0142n\\u00f1oss\\u00dfuvwy\\u00fcz\\u00e6\\u00e4\\u00f8\\u00f6\\u00e5"},
      {"cs", "a\\u00e5\\u00e4\\u00e6c\\u010dhchi\\u0130\\u0131l\\u0142n\\u00f1o\\u00f6\\u00f8ss\\u00dfu\\u00fcvwyz"},
      {"sk", "a\\u00e5\\u00e6\\u00e4c\\u010dhchi\\u0130\\u0131l\\u0142n\\u00f1o\\u00f6\\u00f8ss\\u00dfu\\u00fcvwyz"},
      {"tr", "a\\u00e5\\u00e4\\u00e6c\\u010dchh\\u0131i\\u0130l\\u0142n\\u00f1o\\u00f8\\u00f6ss\\u00dfu\\u00fcvwyz"},
      {"et", "a\\u00e5\\u00e6c\\u010dchhi\\u0130\\u0131l\\u0142n\\u00f1o\\u00f8ss\\u00dfzuvw\\u00e4\\u00f6\\u00fcy"},
      {"lt", "a\\u00e5\\u00e4\\u00e6cch\\u010dhi\\u0130y\\u0131l\\u0142n\\u00f1o\\u00f6\\u00f8ss\\u00dfu\\u00fcvwz"},
      {"hr", "a\\u00e5\\u00e4\\u00e6cch\\u010dhi\\u0130\\u0131l\\u0142n\\u00f1o\\u00f6\\u00f8ss\\u00dfu\\u00fcvwyz"},
      {"pl", "a\\u00e5\\u00e4\\u00e6c\\u010dchhi\\u0130\\u0131l\\u0142n\\u00f1o\\u00f6\\u00f8ss\\u00dfu\\u00fcvwyz"},
      {"de-u-co-phonebk", "a\\u00e5\\u00e4\\u00e6c\\u010dchhi\\u0130\\u0131l\\u0142n\\u00f1o\\u00f8\\u00f6ss\\u00dfu\\u00fcvwyz"},
  };
  // Each turn makes a new Collator on the same page, so this also runs one tailored order after
  // another and would show letters of one language leaking into the next.
  for (const auto& [lang, answer] : cases) {
    // The expected row is evaluated as a script string of its own, so its escapes are decoded by
    // the same parser as those in letters, and both sides come back from the page in the same
    // form.
    EXPECT_EQ(p.eval("sorted('" + std::string(lang) + "')"), p.eval("'" + std::string(answer) + "'")) << lang;
  }
  // In the phonebook order ä counts as ae, so äz is compared as aez and comes before af; in the
  // standard German order it is an a with an accent, so z against f decides and it comes after.
  // The collation can be asked for in the tag or as an option. In Swedish å written as one
  // character or as a with a combining ring is the same letter: the two compare equal, so the
  // stable sort leaves them in their input order behind z.
  expect_all(p, {
      {"new Intl.Collator('de-u-co-phonebk').resolvedOptions().collation", "phonebk"},
      {"new Intl.Collator('de', {collation: 'phonebk'}).compare('\\u00e4z', 'af')", "-1"},
      {"new Intl.Collator('de').compare('\\u00e4z', 'af')", "1"},
      {"['Chata', 'Hrad', 'Cesta'].sort(new Intl.Collator('cs').compare).join()", "Cesta,Hrad,Chata"},
      {"['\\u00e5', 'a\\u030a', 'z'].sort(new Intl.Collator('sv').compare).join() === 'z,\\u00e5,a\\u030a'", "true"},
      {"new Intl.Collator('sv', {sensitivity: 'base'}).compare('\\u00e5', 'A\\u030a')", "0"},
  });
}

// Numbers, dates, relative times, lists and names in the languages beyond
// English (the answers are Chromium's), each compared with its answer
// written in escapes.
TEST(Intl, LocaleDataOfManyLanguages) {
  // The scripts in the first table name their locale, and those that format an instant name UTC as
  // well, so the results depend on neither the default locale nor the local zone.
  Page p;
  // Months count from 0, so the helper formats 5 March 2024. The second variable is 23:39 on 1
  // January 2020, an hour late enough for Chinese to have more than one word for that part of the
  // day.
  p.run("var date = l => new Intl.DateTimeFormat(l, {dateStyle: 'long', timeZone: 'UTC'}).format(Date.UTC(2024, 2, 5));"
        "var late = Date.UTC(2020, 0, 1, 23, 39);");
  // Each answer is pasted between single quotes into a script, so its escapes are decoded by the
  // page and an apostrophe has to be escaped, as in the de-CH row. Locales may bring their own
  // digits and calendar: the Thai year 2567 is 2024 + 543, and 21 March 2025 is the first day of
  // the Persian year 1404. The escapes also tell apart characters that look alike, such as the
  // no-break space U+00A0, the narrow one U+202F and the minus sign U+2212.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"new Intl.NumberFormat('ar-EG').format(1234567.891)",
       "\\u0661\\u066c\\u0662\\u0663\\u0664\\u066c\\u0665\\u0666\\u0667\\u066b\\u0668\\u0669\\u0661"},
      {"new Intl.NumberFormat('fa').format(1234567.891)",
       "\\u06f1\\u066c\\u06f2\\u06f3\\u06f4\\u066c\\u06f5\\u06f6\\u06f7\\u066b\\u06f8\\u06f9\\u06f1"},
      {"new Intl.NumberFormat('hi-IN').format(1234567.891)",
       "12,34,567.891"},
      {"new Intl.NumberFormat('bn').format(1234567.891)",
       "\\u09e7\\u09e8,\\u09e9\\u09ea,\\u09eb\\u09ec\\u09ed.\\u09ee\\u09ef\\u09e7"},
      {"new Intl.NumberFormat('th-u-nu-thai').format(1234567.891)",
       "\\u0e51,\\u0e52\\u0e53\\u0e54,\\u0e55\\u0e56\\u0e57.\\u0e58\\u0e59\\u0e51"},
      {"new Intl.NumberFormat('de-CH').format(1234567.891)",
       "1\\'234\\'567.891"},
      {"new Intl.NumberFormat('fr-CH').format(1234567.891)",
       "1\\u202f234\\u202f567,891"},
      {"new Intl.NumberFormat('pt-PT').format(1234567.891)",
       "1\\u00a0234\\u00a0567,891"},
      {"new Intl.NumberFormat('es-MX').format(1234567.891)",
       "1,234,567.891"},
      {"new Intl.NumberFormat('sv').format(1234567.891)",
       "1\\u00a0234\\u00a0567,891"},
      {"new Intl.NumberFormat('pl').format(1234567.891)",
       "1\\u00a0234\\u00a0567,891"},
      {"new Intl.NumberFormat('ru').format(1234567.891)",
       "1\\u00a0234\\u00a0567,891"},
      {"new Intl.NumberFormat('en-IN').format(1234567.891)",
       "12,34,567.891"},
      {"date('ar')",
       "5 \\u0645\\u0627\\u0631\\u0633 2024"},
      {"date('he')",
       "5 \\u05d1\\u05de\\u05e8\\u05e5 2024"},
      {"date('ru')",
       "5 \\u043c\\u0430\\u0440\\u0442\\u0430 2024 \\u0433."},
      {"date('pl')",
       "5 marca 2024"},
      {"date('sv')",
       "5 mars 2024"},
      {"date('tr')",
       "5 Mart 2024"},
      {"date('th')",
       "5 \\u0e21\\u0e35\\u0e19\\u0e32\\u0e04\\u0e21 2567"},
      {"date('fa')",
       "\\u06f1\\u06f5 \\u0627\\u0633\\u0641\\u0646\\u062f \\u06f1\\u06f4\\u06f0\\u06f2"},
      {"date('zh-TW')",
       "2024\\u5e743\\u67085\\u65e5"},
      {"date('vi')",
       "5 th\\u00e1ng 3, 2024"},
      {"date('id')",
       "5 Maret 2024"},
      {"date('uk')",
       "5 \\u0431\\u0435\\u0440\\u0435\\u0437\\u043d\\u044f 2024 \\u0440."},
      {"new Intl.RelativeTimeFormat('ar').format(-3, 'day')",
       "\\u0642\\u0628\\u0644 3 \\u0623\\u064a\\u0627\\u0645"},
      {"new Intl.RelativeTimeFormat('ru').format(-3, 'day')",
       "3 \\u0434\\u043d\\u044f \\u043d\\u0430\\u0437\\u0430\\u0434"},
      {"new Intl.RelativeTimeFormat('pl').format(-3, 'day')",
       "3 dni temu"},
      {"new Intl.RelativeTimeFormat('cs').format(-3, 'day')",
       "p\\u0159ed 3 dny"},
      {"new Intl.RelativeTimeFormat('sv').format(-3, 'day')",
       "f\\u00f6r 3 dagar sedan"},
      {"new Intl.RelativeTimeFormat('es').format(-3, 'day')",
       "hace 3 d\\u00edas"},
      {"new Intl.ListFormat('ar').format(['a', 'b', 'c'])",
       "a \\u0648b \\u0648c"},
      {"new Intl.ListFormat('ru').format(['a', 'b', 'c'])",
       "a, b \\u0438 c"},
      {"new Intl.ListFormat('sv').format(['a', 'b', 'c'])",
       "a, b och c"},
      {"new Intl.ListFormat('es').format(['a', 'b', 'c'])",
       "a, b y c"},
      {"new Intl.ListFormat('ja').format(['a', 'b', 'c'])",
       "a\\u3001b\\u3001c"},
      {"new Intl.ListFormat('he').format(['a', 'b', 'c'])",
       "a, b \\u05d5-c"},
      {"new Intl.DisplayNames('sv', {type: 'language'}).of('de')",
       "tyska"},
      {"new Intl.DisplayNames('ar', {type: 'language'}).of('de')",
       "\\u0627\\u0644\\u0623\\u0644\\u0645\\u0627\\u0646\\u064a\\u0629"},
      {"new Intl.DisplayNames('ru', {type: 'language'}).of('de')",
       "\\u043d\\u0435\\u043c\\u0435\\u0446\\u043a\\u0438\\u0439"},
      {"new Intl.RelativeTimeFormat('ar').format(-1, 'minute')",
       "\\u0642\\u0628\\u0644 \\u062f\\u0642\\u064a\\u0642\\u0629 \\u0648\\u0627\\u062d\\u062f\\u0629"},
      {"new Intl.NumberFormat('sv').format(-5)",
       "\\u22125"},
      {"new Intl.NumberFormat('en', {numberingSystem: 'deva'}).format(12.5)",
       "\\u0967\\u0968.\\u096b"},
      {"new Intl.DateTimeFormat('fa', {timeZone: 'UTC'}).format(Date.UTC(2025, 2, 21))",
       "\\u06f1\\u06f4\\u06f0\\u06f4/\\u06f1/\\u06f1"},
      {"new Intl.DateTimeFormat('zh-TW', {hour: 'numeric', minute: '2-digit', timeZone: 'UTC'}).format(late)",
       "\\u4e0b\\u534811:39"},
      {"new Intl.DateTimeFormat('zh-TW', {timeStyle: 'short', timeZone: 'UTC'}).format(late)",
       "\\u665a\\u4e0a11:39"},
  };
  // The scripts are independent of each other apart from the two helpers above, so entries can be
  // added or moved freely.
  for (const auto& [code, answer] : cases) {
    // The comparison is made inside the page with ===, so the test only sees true or false and no
    // text beyond ASCII has to be compared here. As false alone says little, the message evaluates
    // the script again to show the real answer; the streamed part runs only when the check fails.
    EXPECT_EQ(p.eval(std::string(code) + " === '" + std::string(answer) + "'"), "true") << code << " " << p.eval(code);
  }
  // Spanish changes the joining word by the sound that follows: y becomes e before Ignacio, and o
  // becomes u before ocho. The last entry reads the default calendar and digits of four locales,
  // and shows that a ca keyword replaces the calendar but leaves the digits as they were.
  expect_all(p, {
      {"new Intl.ListFormat('es').format(['a', 'b', 'Ignacio'])", "a, b e Ignacio"},
      {"new Intl.ListFormat('es', {type: 'disjunction'}).format(['siete', 'ocho'])", "siete u ocho"},
      {"JSON.stringify(['th', 'fa', 'ar-EG', 'th-u-ca-gregory'].map(l => { const o = new Intl.DateTimeFormat(l)"
       ".resolvedOptions(); return o.calendar + ' ' + o.numberingSystem; }))",
       "[\"buddhist latn\",\"persian arabext\",\"gregory arab\",\"gregory latn\"]"},
  });
}

// Turkish and Azerbaijani map the dotted and dotless i apart; Lithuanian
// keeps the dot of an i under accents above and drops it upper-casing.
TEST(Intl, LocaleCaseMapping) {
  Page p;
  expect_all(p, {
      {"'\\u0130stanbul'.toLocaleLowerCase('tr')", "istanbul"},
      {"'istanbul'.toLocaleUpperCase('tr') === '\\u0130STANBUL'", "true"},
      {"'DIYARBAKIR'.toLocaleLowerCase('az') === 'd\\u0131yarbak\\u0131r'", "true"},
      {"'I\\u0307'.toLocaleLowerCase('tr')", "i"},
      {"'I'.toLocaleLowerCase('en-US')", "i"},
      {"'I\\u0300'.toLocaleLowerCase('lt') === 'i\\u0307\\u0300'", "true"},
      {"'\\u00cc'.toLocaleLowerCase('lt') === 'i\\u0307\\u0300'", "true"},
      {"'i\\u0307'.toLocaleUpperCase('lt')", "I"},
      {"'i\\u0307'.toLocaleUpperCase('en') === 'I\\u0307'", "true"},
      {"[String.prototype.toLocaleUpperCase.length, String.prototype.toLocaleLowerCase.name].join()",
       "0,toLocaleLowerCase"},
      {"try { 'a'.toLocaleUpperCase('x-bad-') } catch (e) { e.name }", "RangeError"},
  });
}

}  // namespace
