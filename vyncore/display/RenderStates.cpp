/*
 * Builds render-state records as plain data, without calling a device. MakeRenderModeRecord picks
 * a mode, starts from CommonStates and lets the small setters add depth, texture stage, sampler
 * and blend fields; the device capabilities change mode 4 alone. A field left unset means the
 * device keeps its current value, so what a mode leaves out matters as much as what it sets. Merge
 * lays one record over another by the same rule. The matrix helpers follow the row-vector
 * convention, and VertexStride gives the byte size of the layouts the records name.
 */
#include "display/RenderStates.h"

Matrix4 IdentityMatrix4() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix4 MultiplyMatrix4(const Matrix4& a, const Matrix4& b) {
    Matrix4 out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            // Row i of a times column j of b. With row vectors a translation sits in the last row,
            // elements 12 to 14.
            for (int k = 0; k < 4; ++k)
                sum += a[4 * i + k] * b[4 * k + j];
            out[4 * i + j] = sum;
        }
    return out;
}

// The w place is 2 as well, so (x, y, z, 1) becomes (2x, 2y, 2z, 2) and the divide by w gives back
// x, y and z, as an identity matrix would.
Matrix4 ScreenProjectionMatrix() {
    return {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2};
}

// These sizes must stay equal to those of the vertex structs, which the header asserts; a new
// layout needs a case here, or it falls through to 0.
std::uint32_t VertexStride(VertexLayout layout) {
    switch (layout) {
    case VertexLayout::PositionColor:
        return 16;
    case VertexLayout::PositionColorTex:
        return 24;
    case VertexLayout::PositionNormalColorTex:
        return 36;
    case VertexLayout::None:
        break;
    }
    return 0;
}

namespace {

// An unset source leaves the target alone, so merging can replace a value but cannot return a
// field to unset.
template <class T> void MergeField(std::optional<T>& into, const std::optional<T>& from) {
    if (from)
        into = from;
}

// The states every mode records alike.
RenderStateRecord CommonStates(VertexLayout layout) {
    // The result replaces the caller's whole record, so a mode must call this before it sets
    // fields of its own. Transforms, depth, blending and the sampler stay unset here.
    RenderStateRecord r;
    r.lighting = false;
    r.cullNone = true;
    r.colorWriteMask = 0xF;
    r.stencilEnable = false;
    r.vertexLayout = layout;
    r.texCoordSource = TexCoordSource::Vertex;
    r.textureTransformCount = 0;
    r.stage1ColorOp = StageOp::Disable;
    r.stage1AlphaOp = StageOp::Disable;
    r.stage1TextureTransformCount = 0;
    r.alphaTestEnable = false;
    return r;
}

void SetDepth(RenderStateRecord& r, CompareFunc func, bool write) {
    r.zEnable = true;
    r.zWriteEnable = write;
    r.zFunc = func;
}

// addressW is not touched, since 2D textures have no third coordinate; mode 6 sets it itself.
void SetSampler(RenderStateRecord& r, TextureAddress address, TextureFilter mip) {
    r.addressU = address;
    r.addressV = address;
    r.magFilter = TextureFilter::Linear;
    r.minFilter = TextureFilter::Linear;
    r.mipFilter = mip;
}

// An argument passed as std::nullopt stays unset, so the device keeps whatever that argument held
// before.
void SetStage(RenderStateRecord& r, StageOp colorOp, std::optional<StageArg> c1, std::optional<StageArg> c2,
              StageOp alphaOp, std::optional<StageArg> a1, std::optional<StageArg> a2) {
    r.colorOp = colorOp;
    r.colorArg1 = c1;
    r.colorArg2 = c2;
    r.alphaOp = alphaOp;
    r.alphaArg1 = a1;
    r.alphaArg2 = a2;
}

// Switching blending off leaves both factors unset, and the device keeps its earlier ones.
void SetBlend(RenderStateRecord& r, bool on) {
    r.alphaBlendEnable = on;
    if (on) {
        r.srcBlend = BlendFactor::SrcAlpha;
        r.destBlend = BlendFactor::InvSrcAlpha;
    }
}

} // namespace

// Fields are listed by hand: one added to the record but not here would be dropped silently by a
// merge.
void RenderStateRecord::Merge(const RenderStateRecord& o) {
    // transforms is not optional; None plays the part of unset, so a record with None keeps the
    // transforms already here.
    if (o.transforms != TransformSet::None)
        transforms = o.transforms;
    MergeField(lighting, o.lighting);
    MergeField(cullNone, o.cullNone);
    MergeField(cullCounterClockwise, o.cullCounterClockwise);
    MergeField(zEnable, o.zEnable);
    MergeField(zWriteEnable, o.zWriteEnable);
    MergeField(zFunc, o.zFunc);
    MergeField(shadeGouraud, o.shadeGouraud);
    MergeField(multisampleAntialias, o.multisampleAntialias);
    MergeField(idColors, o.idColors);
    MergeField(colorWriteMask, o.colorWriteMask);
    MergeField(stencilEnable, o.stencilEnable);
    MergeField(vertexLayout, o.vertexLayout);
    MergeField(texCoordSource, o.texCoordSource);
    MergeField(textureTransformCount, o.textureTransformCount);
    MergeField(colorOp, o.colorOp);
    MergeField(colorArg1, o.colorArg1);
    MergeField(colorArg2, o.colorArg2);
    MergeField(alphaOp, o.alphaOp);
    MergeField(alphaArg1, o.alphaArg1);
    MergeField(alphaArg2, o.alphaArg2);
    MergeField(stage1ColorOp, o.stage1ColorOp);
    MergeField(stage1ColorArg1, o.stage1ColorArg1);
    MergeField(stage1ColorArg2, o.stage1ColorArg2);
    MergeField(stage1AlphaOp, o.stage1AlphaOp);
    MergeField(stage1AlphaArg1, o.stage1AlphaArg1);
    MergeField(stage1TexCoordSource, o.stage1TexCoordSource);
    MergeField(stage1TextureTransformCount, o.stage1TextureTransformCount);
    MergeField(addressU, o.addressU);
    MergeField(addressV, o.addressV);
    MergeField(addressW, o.addressW);
    MergeField(magFilter, o.magFilter);
    MergeField(minFilter, o.minFilter);
    MergeField(mipFilter, o.mipFilter);
    MergeField(alphaBlendEnable, o.alphaBlendEnable);
    MergeField(srcBlend, o.srcBlend);
    MergeField(destBlend, o.destBlend);
    MergeField(alphaTestEnable, o.alphaTestEnable);
    MergeField(alphaRef, o.alphaRef);
    MergeField(alphaFunc, o.alphaFunc);
    MergeField(pointSize, o.pointSize);
    MergeField(normalizeNormals, o.normalizeNormals);
    MergeField(localViewer, o.localViewer);
}

std::optional<RenderStateRecord> MakeRenderModeRecord(std::uint32_t mode, const DeviceCaps& caps) {
    using enum StageOp;
    constexpr auto kTex = StageArg::Texture;
    constexpr auto kDiffuse = StageArg::Diffuse;
    RenderStateRecord r;
    switch (mode) {
    case 1: // textured screen quads, wrapped texture, colour and alpha modulated
        r = CommonStates(VertexLayout::PositionColorTex);
        r.transforms = TransformSet::Screen;
        // Tested against the depth buffer but not written, so these blended quads do not hide what
        // is drawn later.
        SetDepth(r, CompareFunc::LessEqual, false);
        SetStage(r, Modulate, kTex, kDiffuse, Modulate, kTex, kDiffuse);
        SetSampler(r, TextureAddress::Wrap, TextureFilter::None);
        SetBlend(r, true);
        break;
    case 2: // flat screen lines over everything
        r = CommonStates(VertexLayout::PositionColor);
        r.transforms = TransformSet::Screen;
        SetDepth(r, CompareFunc::Always, false);
        SetStage(r, Disable, std::nullopt, std::nullopt, Disable, std::nullopt, std::nullopt);
        SetBlend(r, false);
        break;
    case 3: // textured screen quads, texture colour, clamped
        r = CommonStates(VertexLayout::PositionColorTex);
        r.transforms = TransformSet::Screen;
        SetDepth(r, CompareFunc::LessEqual, false);
        // SelectArg1 takes the texture's colour and ignores the second argument; the vertex colour
        // still counts through its alpha, which is multiplied in.
        SetStage(r, SelectArg1, kTex, kDiffuse, Modulate, kTex, kDiffuse);
        SetSampler(r, TextureAddress::Clamp, TextureFilter::None);
        SetBlend(r, true);
        break;
    case 4: { // textured quads in the world, mip-mapped by what the device offers
        r = CommonStates(VertexLayout::PositionColorTex);
        r.transforms = TransformSet::WorldOnly;
        SetDepth(r, CompareFunc::LessEqual, false);
        SetStage(r, SelectArg1, kTex, std::nullopt, Modulate, kTex, kDiffuse);
        // Mip filtering needs both capabilities. With mipMaps true but autoGenMipMaps false the
        // filter is None, even if mipFilterLinear is set.
        const bool autoMips = caps.mipMaps && caps.autoGenMipMaps;
        SetSampler(r, TextureAddress::Clamp,
                   !autoMips              ? TextureFilter::None
                   : caps.mipFilterLinear ? TextureFilter::Linear
                                          : TextureFilter::Point);
        SetBlend(r, true);
        // CommonStates recorded the alpha test as off. Clearing that leaves the device's own
        // setting in place when it cannot compare with "greater".
        r.alphaTestEnable.reset();
        if (caps.alphaCompareGreater) {
            r.alphaTestEnable = true;
            // Greater than 0 drops fully transparent pixels: alpha 0 fails and alpha 1 of 255
            // passes.
            r.alphaRef = 0;
            r.alphaFunc = CompareFunc::Greater;
        }
        break;
    }
    case 5: // text and sprites: no transforms, no depth states
        // transforms stays None and SetDepth is not called, so the matrices and depth states in
        // force at the time of the draw apply.
        r = CommonStates(VertexLayout::PositionColorTex);
        SetStage(r, Modulate, kTex, kDiffuse, Modulate, kTex, kDiffuse);
        SetSampler(r, TextureAddress::Clamp, TextureFilter::None);
        SetBlend(r, true);
        break;
    case 6: // shaded meshes: diffuse colour, depth written
        r = CommonStates(VertexLayout::PositionNormalColorTex);
        SetDepth(r, CompareFunc::LessEqual, true);
        r.shadeGouraud = true;
        SetStage(r, SelectArg1, kDiffuse, kTex, SelectArg1, kDiffuse, kTex);
        SetSampler(r, TextureAddress::Clamp, TextureFilter::None);
        r.addressW = TextureAddress::Clamp;
        SetBlend(r, false);
        // SetBlend(r, false) records no factors, so they are set here; a later record then needs
        // to set alphaBlendEnable alone to make the mesh translucent.
        r.srcBlend = BlendFactor::SrcAlpha;
        r.destBlend = BlendFactor::InvSrcAlpha;
        break;
    case 7: // single-pixel points, depth written
        r = CommonStates(VertexLayout::PositionColor);
        SetDepth(r, CompareFunc::LessEqual, true);
        SetStage(r, SelectArg1, kDiffuse, std::nullopt, SelectArg1, kDiffuse, std::nullopt);
        SetBlend(r, false);
        r.pointSize = 1.0f;
        break;
    default:
        // Mode 0 and modes above 7 end here.
        return std::nullopt;
    }
    return r;
}
