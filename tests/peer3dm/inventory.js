// Reads 3DM files with the peer library and prints an inventory of each as one line of JSON, in the order
// given: the archive version, the number of objects of each kind and the box around all of them.
//   node inventory.js <file.3dm>...
'use strict';
const fs = require('fs');
const rhino3dm = require('rhino3dm');

function inventory(rh, file) {
  const doc = rh.File3dm.fromByteArray(new Uint8Array(fs.readFileSync(file)));
  if (!doc) return { error: 'the peer library cannot read ' + file };
  const out = { version: doc.archiveVersion, count: 0, kinds: {}, min: [], max: [] };
  const objects = doc.objects();
  for (let i = 0; i < objects.count; ++i) {
    const g = objects.get(i).geometry();
    const kind = g ? g.constructor.name : 'none';
    out.kinds[kind] = (out.kinds[kind] || 0) + 1;
    out.count += 1;
    let box = null;
    try {
      box = g ? g.getBoundingBox() : null;
    } catch (e) {
      box = null;
    }
    if (!box || !box.isValid) continue;
    for (let k = 0; k < 3; ++k) {
      out.min[k] = out.min.length > k ? Math.min(out.min[k], box.min[k]) : box.min[k];
      out.max[k] = out.max.length > k ? Math.max(out.max[k], box.max[k]) : box.max[k];
    }
  }
  return out;
}

rhino3dm().then((rh) => {
  for (const file of process.argv.slice(2)) {
    let line;
    try {
      line = inventory(rh, file);
    } catch (e) {
      line = { error: String(e) };
    }
    process.stdout.write(JSON.stringify(line) + '\n');
  }
});
