// "System Test" without its window: drives an RD controller directly
// through the RD library: the head position, homing, jogging each axis by a
// set distance with or without the laser, and firing the laser while the
// "Pulse" button is held. Each operation opens the device's RD connection
// and closes it again.
#pragma once

#include "platform/dialog_model.h"

class CKDevice;

inline constexpr UINT IDD_SYS_TEST = 394;

class CSysTestDlg : public platform::CDialogModel {
public:
    enum : int {
        ID_POSITION = 2103,
        ID_READIN = 2064,
        ID_DISTANCE = 1874,
        ID_SPEED = 1354,
        ID_POWER = 1356,
        ID_LIGHT_MOVE = 2166,
        ID_X_PLUS = 2168,
        ID_X_MINUS = 2167,
        ID_Y_PLUS = 1812,
        ID_Y_MINUS = 1779,
        ID_Z_PLUS = 2162,
        ID_Z_MINUS = 2163,
        ID_U_PLUS = 2164,
        ID_U_MINUS = 2165,
        ID_HOME_XY = 2003,
        ID_HOME_Z = 2004,
        ID_HOME_U = 2005,
        ID_PULSE = 2065,
    };
    static constexpr int KEY_LASER_DOWN = 24;
    static constexpr int KEY_LASER_UP = 8;

    explicit CSysTestDlg(CKDevice* device);
    ~CSysTestDlg() override;

    void readIn();
    // 0 X and Y, 1 Z, 2 U.
    void home(int which);
    // Axis 1 X, 2 Y, 3 Z, 4 U; plus: the "+" button.
    void jog(int axis, bool plus);
    // The "Pulse" button pressed and released with the left mouse button.
    void pulseDown();
    void pulseUp();
    // The window lost the mouse capture, was deactivated or closes: a held
    // laser key is released.
    void releaseHeldKey();
    bool isKeyHeld() const { return m_bKeyHeld; }

    // The direction parameter of an axis (X 12, Y 268, Z 524, U 780).
    static int directionParameter(int axis);

    double m_dDistance = 100.0;
    double m_dSpeed = 3000.0;
    double m_dPower = 90.0;
    int m_iLightMove = 0;

    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onCancel() override;

private:
    bool idleCheck();

    CKDevice* m_pDevice;
    bool m_bKeyHeld = false;
};
