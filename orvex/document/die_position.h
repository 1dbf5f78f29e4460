// CKDiePosition: a location frame, a rectangular outline with four small
// rectangular apertures whose sides have gaps (bridges) in their middles,
// all generated as cut paths from nine sizes in millimetres.
#pragma once

#include "orvex/document/element_types.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/transformer.h"

class CKDiePosition : public CKCompound {
    DECLARE_SERIAL(CKDiePosition)
public:
    static constexpr int TYPE_DIE_POSITION = element_types::TYPE_DIE_POSITION;

    CKDiePosition();
    ~CKDiePosition() override = default;

    // Rebuilds the children from the sizes: the closed frame, then four
    // L-shaped pieces per aperture (left middle, right middle, left lower,
    // right lower). With t the outline is transformed by it; without, it is
    // scaled about the origin so that its height is the frame's (the scale
    // kept in the generation transformer; an outline of no height is not
    // scaled). True when the outline's box is valid.
    bool generatePaths(CKTransformer* t = nullptr);

    // A new frame with the sizes, the generation transformer, the colour
    // index, a copy of each graphic child and of the own transformer.
    CKDiePosition* duplicate() override;

    // "CKDiePosition(m_GenPathTranf=...,m_Compound=CKCompound(...),
    // RectWidth=%f, ... m_dBridgePosDist=%f)".
    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    // The sizes, by their text-form names; false for another name.
    bool setSize(const char* name, double value);
    bool getSize(const char* name, double& value) const;
    const CKTransformer& getGenPathTransformer() const { return m_GenPathTranf; }

    double m_dRectWidth = 500.0;
    double m_dRectHigh = 300.0;
    double m_dApertureWidth = 20.0;
    double m_dApertureHigh = 30.0;
    double m_dMidApertureSideDist = 10.0;
    double m_dMidApertureDownDist = 135.0;
    double m_dDownApertureSideDist = 150.0;
    double m_dDownApertureDownDist = 10.0;
    double m_dBridgePosDist = 1.2;

protected:
    CKTransformer m_GenPathTranf;
};
