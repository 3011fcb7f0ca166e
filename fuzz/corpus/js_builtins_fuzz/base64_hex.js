const u = new Uint8Array([0, 1, 2, 250, 251, 252, 253, 254, 255]);
u.toBase64(); u.toBase64({ alphabet: "base64url", omitPadding: true }); u.toHex();
Uint8Array.fromBase64("AAEC+vv8/f7/"); Uint8Array.fromBase64(" AA EC-_\n", { alphabet: "base64url" });
for (const l of ["loose", "strict", "stop-before-partial"])
  for (const s of ["", "A", "AA", "AA=", "AA==", "AAA", "AAA=", "AB==", "AAAA=", "Zm9v YmE", "====", "A=A="])
    try { Uint8Array.fromBase64(s, { lastChunkHandling: l }); } catch (e) {}
const into = new Uint8Array(4);
into.setFromBase64("Zm9vYmFyYmF6"); into.setFromHex("deadbeefcafe"); try { into.setFromHex("zz"); } catch (e) {}
Uint8Array.fromHex("00ff10"); try { Uint8Array.fromHex("abc"); } catch (e) {}
const opts = { get alphabet() { into.buffer.transfer(); return "base64"; } };
try { into.toBase64(opts); } catch (e) {} try { into.setFromBase64("AAAA", opts); } catch (e) {}
