// Reads a 3DM file with the peer library and prints what it holds as one line of JSON: the archive
// version, units, layers and per object its kind, layer, name and shape facts (of a B-rep its box, counts,
// validity and vertices).
//   node describe.js <file.3dm>
'use strict';
const fs = require('fs');
const rhino3dm = require('rhino3dm');

function pt(p) {
  return [p[0], p[1], p[2]];
}

rhino3dm().then((rh) => {
  const file = process.argv[2];
  const doc = rh.File3dm.fromByteArray(new Uint8Array(fs.readFileSync(file)));
  if (!doc) {
    process.stdout.write(JSON.stringify({ error: 'the peer library cannot read ' + file }) + '\n');
    process.exit(1);
  }
  const out = { version: doc.archiveVersion, units: doc.settings().modelUnitSystem.value, layers: [], objects: [] };
  const layers = doc.layers();
  for (let i = 0; i < layers.count; ++i) {
    const l = layers.get(i);
    out.layers.push({ name: l.name, color: [l.color.r, l.color.g, l.color.b] });
  }
  const objects = doc.objects();
  for (let i = 0; i < objects.count; ++i) {
    const o = objects.get(i);
    const g = o.geometry();
    const a = o.attributes();
    const item = { type: g.constructor.name, layer: a.layerIndex, name: a.name, id: a.id };
    if (g instanceof rh.Point) item.point = pt(g.location);
    if (g instanceof rh.Curve) {
      const d = g.domain;
      item.samples = [];
      for (let k = 0; k <= 8; ++k) item.samples.push(pt(g.pointAt(d[0] + ((d[1] - d[0]) * k) / 8)));
      item.closed = g.isClosed;
      if (g instanceof rh.PolyCurve) item.segments = g.segmentCount;
    }
    if (g instanceof rh.Brep) {
      const box = g.getBoundingBox();
      if (box && box.isValid) item.box = [pt(box.min), pt(box.max)];
      item.faces = g.faces().count;
      item.edges = g.edges().count;
      item.solid = g.isSolid;
      item.valid = g.isValid;
      if (!item.valid) {
        // The peer gives [valid, log] as a property.
        const check = g.isValidWithLog;
        item.log = Array.isArray(check) ? String(check[1]) : '';
      }
      item.vertices = [];
      const v = g.vertices();
      for (let k = 0; k < v.count; ++k) item.vertices.push(pt(v.get(k).location));
    }
    out.objects.push(item);
  }
  process.stdout.write(JSON.stringify(out) + '\n');
});
