// The OpenCASCADE image of one of our B-reps and the map between their entities.
#pragma once

#include <atomic>
#include <memory>

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_TShape.hxx>
#include <TopoDS_Vertex.hxx>

#include "kernel/IwBlockAllocator.h"
#include "kernel/occt/IwPtrMap.h"

class IwTopology;
class IwFace;
class IwEdge;
class IwVertex;

// What is known of an image's shapes, found once and true for as long as they are shown. The images of
// copies show the very same shapes and share it.
struct IwOcctShapeFacts {
    // Whether a solid of the shape is inverted (holds the space around it), as OpenCASCADE's booleans
    // classify their arguments' solids: -1 not known yet, 0 none is, 1 one is.
    std::atomic<signed char> m_cInverted{-1};
};

class IwOcctImage {
public:
    TopoDS_Shape m_sShape;
    // Our entities by their index in the B-rep, and back by TShape.
    IwBlockVector<TopoDS_Face> m_faces;
    IwBlockVector<TopoDS_Edge> m_edges;
    IwBlockVector<TopoDS_Vertex> m_vertices;
    IwPtrMap<const TopoDS_TShape*, IwTopology*> m_ours;
    // The B-rep's edit count when the image was made.
    unsigned long m_ulEditCount = 0;
    // Made by ToTopoDS: each shape shows its entity as it stood at m_ulEditCount (wires in the order of
    // the loops' uses), and carries no modified flag unless something wrote into it since.
    bool m_bBuiltFromBrep = false;
    // Facts about m_sShape: whoever gives this image a different shape gives it new facts.
    std::shared_ptr<IwOcctShapeFacts> m_pFacts = std::make_shared<IwOcctShapeFacts>();

    // Our face, edge or vertex whose image has this TShape, or null.
    IwTopology* Find(const TopoDS_Shape& crShape) const {
        IwTopology* const* p = m_ours.find(crShape.TShape().get());
        return p ? *p : nullptr;
    }
};
