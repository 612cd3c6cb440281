// Basic types of the geometry kernel: status codes, object kind ids, attribute ids, notifications.
#pragma once

#include <cstdint>

// Kernel status: 1000 is success, every other value is a failure.
using IwStatus = int32_t;

enum IwStatus_Type : IwStatus {
    IW_SUCCESS = 1000,
    IW_ERR_GENERAL = 1001,
    IW_ERR_BAD_ARGUMENT = 1002,
    IW_ERR_OUT_OF_MEMORY = 1003,
    IW_ERR_EMPTY_OBJECT = 1004,
    IW_ERR_OUT_OF_RANGE = 1005,
    IW_ERR_NOT_SUPPORTED = 1006,
    IW_ERR_WRONG_THREAD = 1007,
    IW_ERR_OPERATION_FAILED = 1008,
};

inline bool IwSucceeded(IwStatus status) {
    return status == IW_SUCCESS;
}

using IwBoolean = bool;

// Kinds of kernel objects. `IwObject::IsKindOf` answers true for the object's own kind and for every kind
// it derives from; `IwObject::GetType` gives the most derived one.
enum IwKind_Type : uint32_t {
    IW_OBJECT = 1,
    IW_ATTRIBUTE = 2,

    IW_CURVE = 14000,
    IW_BSPLINE_CURVE = 14033,
    IW_LINE = 14034,
    IW_CIRCLE = 14035,
    IW_COMPOSITE_CURVE = 14040,

    IW_SURFACE = 15000,
    IW_BSPLINE_SURFACE = 15002,
    IW_PLANE = 15011,
    IW_CONE = 15012,
    IW_CYLINDER = 15013,
    IW_SPHERE = 15014,
    IW_OFFSET_SURFACE = 15400,

    IW_TOPOLOGY = 16000,
    IW_BREP = 16001,
    IW_FACE = 16002,
    IW_FACEUSE = 16003,
    IW_LOOP = 16004,
    IW_LOOPUSE = 16005,
    IW_SHELL = 16006,
    IW_REGION = 16007,
    IW_EDGE = 16016,
    IW_EDGEUSE = 16017,
    IW_VERTEX = 16021,
    IW_VERTEXUSE = 16022,
};

// Ids of the program's attributes on kernel objects (see IwProgramAttributes.h).
enum IwAttributeId_Type : uint32_t {
    IW_ATTR_GEOMETRY_OBJECT = 10000, // back pointer to the program's geometry object
    IW_ATTR_SOURCE_OBJECT = 10001,   // the kernel object this one was copied from
    IW_ATTR_EDGE_CURVE = 10002,      // curve object standing for an edge's curve
    IW_ATTR_EDGE_TRACKING = 10003,   // vector of edges shared by an edge and all its copies
    IW_ATTR_STORED_ID = 10004,       // 16-byte stored object id
    IW_ATTR_FLAGS = 10005,           // 32-bit state flag word
    IW_ATTR_CUTTER = 10006,          // cutter marker on a curve
    IW_ATTR_PROPERTY_RECORD = 10007, // shared reference-counted property record
    IW_ATTR_REVERSED = 10008,        // per-face reversed flag
    IW_ATTR_INSET_SIDE = 10009,      // inset side value on a face surface
};

// Behaviour type given to an attribute at construction.
enum IwAttributeBehaviour_Type : int32_t {
    IW_ATTR_BEHAVIOUR_COPY = 0,   // every carrier holds its own attribute
    IW_ATTR_BEHAVIOUR_SHARED = 1, // one attribute may be shared by several carriers
};

// Notifications sent to an object (and passed on to its attributes) around direct writes into its data.
enum IwNotification_Type : int32_t {
    IW_NOTIFY_BEFORE_CHANGE = 3,
    IW_NOTIFY_AFTER_CHANGE = 4,
};

// Side of a one-sided evaluation at a knot: from below (the left of the parameter) or from above.
enum IwEvalSide_Type : int32_t {
    IW_EVAL_FROM_ABOVE = 0,
    IW_EVAL_FROM_BELOW = 1,
};

// Continuity at a knot, weakest first.
enum IwContinuity_Type : int32_t {
    IW_CONT_NONE = 0, // a gap
    IW_CONT_G0 = 1,   // position only (a kink)
    IW_CONT_G1 = 2,   // tangent direction
    IW_CONT_C1 = 3,   // first derivative
    IW_CONT_G2 = 4,   // curvature
    IW_CONT_C2 = 5,   // second derivative or better
};

// Parametric directions of a surface.
enum IwSurfParamType : int32_t {
    IW_SP_U = 0,
    IW_SP_V = 1,
};
