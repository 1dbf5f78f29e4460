// The "Cut Material" dialog without its window: how a G-TORQ machine feeds
// and cuts material along two linked pairs of axes. OK stores the values in
// the device's "CutMaterialSetting.ini" and in its record, then, on a
// G-TORQ machine, runs the "MovePlat" job that performs the material move.
#pragma once

#include "platform/dialog_model.h"

#include <functional>

class CKDoc;
class CKJobRunner;
class CKSetting;
class CWnd;

inline constexpr UINT IDD_CUT_MATERIAL = 356;

class CKCutMaterialDlg : public platform::CDialogModel {
public:
    enum : int {
        ID_USE_X = 1930,
        ID_USE_Z = 1926,
        ID_USE_Y = 1927,
        ID_USE_U = 1928,
        ID_SPEED = 1648,
        ID_LOW_SPEED = 1520,
        ID_ACCEL = 1916,
        ID_ENERGY = 1923,
        ID_DELAY = 1800,
        ID_LENGTH = 1922,
        ID_HEADS = 1918,
        ID_LIGHT_OUT = 1311,
        ID_BOTH = 1934,
        ID_LEFT = 1935,
        ID_RIGHT = 1936,
    };

    CKCutMaterialDlg(CKSetting* setting, CKDoc* doc, CWnd* view);

    // Prepares the MovePlat compiler before it runs (tools: the download
    // target); told the job path it writes to (null: the controller).
    void setRunnerPreparer(std::function<void(CKJobRunner&)> prepare) { m_prepare = std::move(prepare); }
    // Whether OK ran the MovePlat job.
    bool ranMovePlat() const { return m_bRan; }

    int m_iUseX = 0;
    int m_iUseZ = 1;
    int m_iUseY = 0;
    int m_iUseU = 1;
    double m_dRunSpeed = 6000.0;
    double m_dLowSpeed = 100.0;
    double m_dAccel = 1000.0;
    double m_dEnergy = 30.0;
    int m_iPumpDelayTime = 500;
    double m_dCutDist = 100.0;
    double m_dHeadDist = 100.0;
    int m_iLightOut = 0;
    int m_iLightHead = 4;

    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onOK() override;

private:
    void showHead();

    CKSetting* m_pSetting;
    CKDoc* m_pDoc;
    CWnd* m_pView;
    bool m_bRan = false;
    std::function<void(CKJobRunner&)> m_prepare;
};
