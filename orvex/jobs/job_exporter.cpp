/*
 * Counts the bytes handed to a sink and lets a progress listener cancel the job; storing them is
 * left to the virtual write.
 */
#include "orvex/jobs/job_exporter.h"

#include "shapecore/model/exception.h"

bool CKJobExporter::writeAndCount(const void* bytes, int length)
{
    m_iByteCount += length;
    return write(bytes, length);
}

void CKJobExporter::reportProgress(double percent)
{
    if (m_pProgress == nullptr)
        return;
    if (m_pProgress->setPercent(static_cast<int>(percent)) == 1)
        throw CKException(CString(), CKException::TYPE_CANCELLED);
}
