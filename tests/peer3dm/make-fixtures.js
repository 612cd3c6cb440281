// Writes 3DM fixtures with the peer library and, beside each, a JSON file of what a reader must find:
// units, layers, and per object its kind, layer, name and sample points of its shape.
//   node make-fixtures.js <output folder>
'use strict';
const fs = require('fs');
const path = require('path');
const rhino3dm = require('rhino3dm');

function pt(p) {
  return [p[0], p[1], p[2]];
}

// Points along a curve at evenly spaced parameters, ends included.
function curveSamples(curve, count) {
  const d = curve.domain;
  const out = [];
  for (let i = 0; i <= count; ++i) {
    const t = d[0] + ((d[1] - d[0]) * i) / count;
    out.push({ t: t, p: pt(curve.pointAt(t)) });
  }
  return out;
}

function brepSummary(rh, brep) {
  const faces = brep.faces();
  const vertices = brep.vertices();
  const facePoints = [];
  for (let i = 0; i < faces.count; ++i) {
    const face = faces.get(i);
    const du = face.domain(0);
    const dv = face.domain(1);
    for (const [fu, fv] of [[0.5, 0.5], [0.25, 0.75], [0.8, 0.3]]) {
      const u = du[0] + (du[1] - du[0]) * fu;
      const v = dv[0] + (dv[1] - dv[0]) * fv;
      facePoints.push(pt(face.pointAt(u, v)));
    }
  }
  const vertexPoints = [];
  for (let i = 0; i < vertices.count; ++i) vertexPoints.push(pt(vertices.get(i).location));
  return {
    faces: faces.count,
    edges: brep.edges().count,
    solid: brep.isSolid,
    vertices: vertexPoints,
    surfacePoints: facePoints,
  };
}

function addLayer(doc, rh, name, rgb) {
  const layer = new rh.Layer();
  layer.name = name;
  layer.color = { r: rgb[0], g: rgb[1], b: rgb[2], a: 255 };
  return doc.layers().add(layer);
}

function attributes(rh, layerIndex, name) {
  const a = new rh.ObjectAttributes();
  a.layerIndex = layerIndex;
  a.name = name;
  return a;
}

function write(rh, folder, name, version, build) {
  const doc = new rh.File3dm();
  const expect = { units: 0, layers: [], objects: [] };
  build(doc, expect);
  let bytes;
  if (version) {
    const options = new rh.File3dmWriteOptions();
    options.version = version;
    bytes = doc.toByteArrayOptions(options);
  } else {
    bytes = doc.toByteArray();
  }
  fs.writeFileSync(path.join(folder, name + '.3dm'), Buffer.from(bytes));
  fs.writeFileSync(path.join(folder, name + '.json'), JSON.stringify(expect, null, 1));
}

function model(rh, doc, expect) {
  doc.settings().modelUnitSystem = rh.UnitSystem.Millimeters;
  expect.units = 2;
  const layers = [
    ['Curves', [255, 0, 0]],
    ['Solids', [0, 128, 255]],
    ['Points', [12, 200, 34]],
  ];
  for (const [name, rgb] of layers) {
    addLayer(doc, rh, name, rgb);
    expect.layers.push({ name: name, color: rgb });
  }
  const objects = doc.objects();
  const add = (geometry, layer, name, kind, extra) => {
    objects.add(geometry, attributes(rh, layer, name));
    expect.objects.push(Object.assign({ kind: kind, layer: layer, name: name }, extra));
  };
  add(new rh.Point([1.5, -2.25, 3.125]), 2, 'point', 'point', { point: [1.5, -2.25, 3.125] });
  const line = new rh.LineCurve([0, 0, 0], [10, 5, -2]);
  add(line, 0, 'line', 'curve', { segments: 1, samples: curveSamples(line, 4) });
  // Arcs and circles are stored as arc curves; their samples come from their NURBS forms.
  const arc = new rh.Arc(new rh.Circle([2, 3, 0], 5), Math.PI * 0.75);
  objects.addArc(arc, attributes(rh, 0, 'arc'));
  expect.objects.push({ kind: 'curve', layer: 0, name: 'arc', segments: 1, samples: curveSamples(arc.toNurbsCurve(), 6) });
  const circle = new rh.Circle([0, 0, 4], 2.5);
  objects.addCircle(circle, attributes(rh, 0, 'circle'));
  expect.objects.push({ kind: 'curve', layer: 0, name: 'circle', segments: 1, samples: curveSamples(circle.toNurbsCurve(), 8) });
  const nurbs = rh.NurbsCurve.create(false, 3, [[0, 0, 0], [1, 2, 0], [3, 3, 1], [5, 1, 2], [7, 4, 0]]);
  add(nurbs, 0, 'nurbs', 'curve', { segments: 1, samples: curveSamples(nurbs, 8) });
  const periodic = rh.NurbsCurve.create(true, 3, [[0, 0, 0], [4, 0, 0], [4, 4, 0], [0, 4, 1]]);
  add(periodic, 0, 'periodic', 'curve', { segments: 1, samples: curveSamples(periodic, 8) });
  const polyline = new rh.PolylineCurve([[0, 0, 0], [2, 0, 0], [2, 3, 0], [5, 3, 1]]);
  add(polyline, 0, 'polyline', 'curve', { segments: 3, samples: curveSamples(polyline, 6) });
  const poly = new rh.PolyCurve();
  // A half circle from (8, 0, 0) over (6, 2, 0) to (4, 0, 0), then a line back to the origin.
  poly.appendArc(new rh.Arc(new rh.Circle([6, 0, 0], 2), Math.PI));
  poly.appendLine(new rh.Line([4, 0, 0], [0, 0, 0]));
  add(poly, 0, 'polycurve', 'curve', { segments: poly.segmentCount, samples: curveSamples(poly, 8) });

  const box = rh.Brep.createFromBox(new rh.Box(new rh.BoundingBox([0, 0, 0], [4, 3, 2])));
  add(box, 1, 'box', 'brep', brepSummary(rh, box));
  const sphere = rh.Brep.createFromSphere(new rh.Sphere([10, 0, 0], 3));
  add(sphere, 1, 'sphere', 'brep', brepSummary(rh, sphere));
  const cylinder = rh.Brep.createFromCylinder(new rh.Cylinder(new rh.Circle([0, 10, 0], 2), 5), true, true);
  add(cylinder, 1, 'cylinder', 'brep', brepSummary(rh, cylinder));
  const surface = rh.NurbsSurface.create(3, false, 3, 3, 4, 4);
  const cvs = surface.points();
  for (let i = 0; i < 4; ++i)
    for (let j = 0; j < 4; ++j) cvs.set(i, j, [i * 2, j * 2, Math.sin(i + j), 1]);
  const knots0 = surface.knotsU();
  const knots1 = surface.knotsV();
  // Order 3 with 4 points: 5 knots, one interior.
  const knots = [0, 0, 0.5, 1, 1];
  for (let k = 0; k < 5; ++k) {
    knots0.set(k, knots[k]);
    knots1.set(k, knots[k] * 2);
  }
  const surfaceBrep = rh.Brep.createFromSurface(surface);
  add(surfaceBrep, 1, 'surface', 'brep', brepSummary(rh, surfaceBrep));
}

rhino3dm().then((rh) => {
  const folder = process.argv[2];
  if (!folder) {
    console.error('usage: node make-fixtures.js <output folder>');
    process.exit(2);
  }
  fs.mkdirSync(folder, { recursive: true });
  write(rh, folder, 'peer_v8', 0, (doc, expect) => model(rh, doc, expect));
  write(rh, folder, 'peer_v5', 5, (doc, expect) => model(rh, doc, expect));
  console.log('fixtures written to ' + folder);
});
