// The handler that makes the blend surfaces of fillets whose sections are not arcs: sections from the
// solvers are skinned into one surface per edge. Its value scales the solvers' tolerance for that fit.
#pragma once

class IwMakeSurfaceBlendSIH {
public:
    explicit IwMakeSurfaceBlendSIH(double dToleranceFactor = 1.0) : m_dToleranceFactor(dToleranceFactor) {}
    double GetToleranceFactor() const { return m_dToleranceFactor; }

private:
    double m_dToleranceFactor;
};
