// The kernel work of the boolean factories: operand copies, the four-attempt tolerance ladder, the
// acceptance of a result, the piece selection of merges of open bodies and the union of a list.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/geom/IwTArray.h"
#include "kernel/ops/IwMerge.h"

class IwBrep;
class IwEdge;

inline constexpr int kBooleanAttempts = 4;

// The distance tolerance of attempt k (0 to 3): the smaller size tolerance of the two B-reps times 1, ½,
// ⅒ or 1/50.
double BooleanToleranceForAttempt(const IwBrep* a, const IwBrep* b, int attempt);

// One kernel boolean: the result (null on failure) and the edges along which the operands met. The default
// runs IwMerge::ManifoldBoolean; tests install their own (null restores the default).
using BooleanMergeRunner = IwStatus (*)(IwBrep* body, IwBrep* operand, double tolerance,
                                        IwBooleanOperationType operation, bool openMergeOption,
                                        IwBrep*& result, IwTArray<IwEdge*>& mergeEdges);
void SetBooleanMergeRunner(BooleanMergeRunner runner);

// More than one region: the body encloses a volume.
bool EnclosesVolume(const IwBrep* brep);

// Runs one boolean at the attempt's tolerance and accepts it: a result with naked edges is refused when
// both operands were closed solids (it would replace closed inputs with a broken body), at every attempt.
// For operation 3 the pieces are then selected for difference (keepNaked) or intersection.
enum BooleanPieceSelection_Type { BooleanPieces_All, BooleanPieces_Difference, BooleanPieces_Intersection };
IwBrep* RunAcceptedBoolean(IwBrep* body, IwBrep* operand, int attempt, IwBooleanOperationType operation,
                           BooleanPieceSelection_Type pieces);

// The base with every cutter taken away in turn, each attempt from fresh copies; null after four failures.
IwBrep* SubtractBReps(const IwBrep* base, const std::vector<const IwBrep*>& cutters);
// Largest first (box diagonals), folded with operation 0 and sewn; null after four failures or for fewer
// than two.
IwBrep* UnionBRepList(const std::vector<const IwBrep*>& breps);
// A union that is not a manifold solid, tidied (taken): faces with no manifold or naked edge (walls left
// inside) deleted, then split at its non-manifold edges into separate shells merged into one body. Null
// when no face is left.
IwBrep* TidyNonManifoldUnion(IwBrep* body);
// Each list made one body (copied, or united), then intersected; null when nothing is left.
IwBrep* IntersectBRepLists(const std::vector<const IwBrep*>& bases, const std::vector<const IwBrep*>& others);
// Every body split against the next with operation 3; all pieces kept.
IwBrep* MergeBRepsSplitting(const std::vector<const IwBrep*>& breps);
