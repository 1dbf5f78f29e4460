// An extension operation written into an RD job: the library's job lines
// for each kind, the moving position and the automatic distance.
#include "orvex/settings/extend_op.h"
#include "platform/path_map.h"
#include "rdcam/job_format.h"
#include "rdcam/rdcam.h"
#include "rdcam/virtual_controller.h"
#include "shapecore/model/transformer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

struct Written {
    std::vector<std::string> lines;
    CKPoint position;
    bool result = false;
};

Written write(const CKExtendOp& op, CKPoint position, const CKTransformer& t, double autoDistance)
{
    rdcam::resetVirtualController();
    const std::string file = platform::programFolder() + "extend_op.rd";
    Written w;
    EXPECT_EQ(RD_StrtWFile(file.c_str()), RD_OK);
    w.result = op.writeToRdJob(position, t, autoDistance);
    EXPECT_EQ(RD_wSetFileEnd(), RD_OK);
    w.position = position;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    EXPECT_TRUE(rdcam::checkJobFile(s.str(), &w.lines, nullptr));
    return w;
}

TEST(ExtendOpRdJob, LinesByKind)
{
    const CKTransformer identity;
    CKExtendOp delay;
    delay.m_iType = CKExtendOp::KIND_DELAY;
    delay.m_iDelay = 250;
    EXPECT_EQ(write(delay, CKPoint(), identity, 0).lines, std::vector<std::string>{"wAddDelay 250000"});

    CKExtendOp port;
    port.m_iWritePort = 2;
    port.m_iWritePortHighPulse = 1;
    EXPECT_EQ(write(port, CKPoint(), identity, 0).lines,
              (std::vector<std::string>{"wAddDelay 300000", "wEnExIO 0 1 0 0", "wAddDelay 300000"}));
    port.m_iWritePort = 1;
    EXPECT_EQ(write(port, CKPoint(), identity, 0).lines[1], "wEnExIO 1 0 0 0");

    CKExtendOp other;
    other.m_iType = 7;
    const Written none = write(other, CKPoint(), identity, 0);
    EXPECT_TRUE(none.result);
    EXPECT_TRUE(none.lines.empty());
}

TEST(ExtendOpRdJob, AxisMovesAndTheirPosition)
{
    // Y by 50 from (10, 20): the position becomes (10, 70), the line goes
    // to its transformed copy.
    CKExtendOp move;
    move.m_iType = CKExtendOp::KIND_AXIS_MOVE;
    move.m_iAxisIndex = 1;
    move.m_dAxisMoveDist = 50.0;
    move.m_dAxisMoveSpeed = 600.0;
    const CKTransformer flip(-1, 0, 600, 0, 1, 0);
    Written w = write(move, CKPoint(10, 20), flip, 0);
    EXPECT_EQ(w.position, CKPoint(10, 70));
    EXPECT_EQ(w.lines, (std::vector<std::string>{"wAddDelay 300000", "wSetForceEngVel 10", "wLineTo 590 70",
                                                 "wAddDelay 300000"}));

    // Automatic distance and reverse: minus the job's height; reverse alone
    // leaves the distance field as it is.
    move.m_iAxisIndex = 0;
    move.m_bAutoAxisMove = 1;
    move.m_bAutoAxisMoveReverse = 1;
    w = write(move, CKPoint(10, 20), CKTransformer(), 30.0);
    EXPECT_EQ(w.position, CKPoint(-20, 20));
    move.m_bAutoAxisMove = 0;
    w = write(move, CKPoint(10, 20), CKTransformer(), 30.0);
    EXPECT_EQ(w.position, CKPoint(60, 20));

    // Z and U are axis moves numbered 3 and 4; the position stays.
    move.m_iAxisIndex = 3;
    move.m_dAxisMoveDist = 12.5;
    w = write(move, CKPoint(10, 20), CKTransformer(), 0);
    EXPECT_EQ(w.position, CKPoint(10, 20));
    EXPECT_EQ(w.lines, (std::vector<std::string>{"wAddDelay 300000", "wSetAxisVel 10", "wAxisMove 4 12.5 0 2",
                                                 "wAddDelay 300000"}));
    move.m_iAxisIndex = 9;
    EXPECT_EQ(write(move, CKPoint(), CKTransformer(), 0).lines,
              (std::vector<std::string>{"wAddDelay 300000", "wAddDelay 300000"}));
}

TEST(ExtendOpRdJob, AFailingCallIsNamed)
{
    rdcam::resetVirtualController();
    CKExtendOp port;
    CKPoint p;
    CString failed;
    // No job is being written: the first call fails.
    EXPECT_FALSE(port.writeToRdJob(p, CKTransformer(), 0, &failed));
    EXPECT_EQ(failed, CString(L"RD_wAddDelay"));
}

} // namespace
