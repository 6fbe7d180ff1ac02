#pragma once
// The part of one emulated instrument that does not depend on its connection: the device
// lock, the models, the measurement generator, the detector calibration table, the source port
// and the added-noise flag. The session that serves a connection builds on it.
//
// Models (columns first, one row per frequency point):
//   S-parameter model  Touchstone (.s1p, .s2p): 9 columns, frequency in Hz and the real and
//                      imaginary parts of S11, S21, S12, S22 (a one-port file gives zeros past
//                      column 2); XML: 17 columns, the file's column elements in document
//                      order. Starts empty.
//   hot, cold trace    2 columns: frequency in MHz, noise level in dB. Start as one row
//                      (100, -95) and (100, -104).
//
// Lock order: a session manager's lock before the device lock; the device lock is recursive.

#include <string>
#include <vector>

#include "Emulator/Generator.h"
#include "Emulator/Hardware.h"
#include "OrbelanCommon/Matrix.h"
#include "OrbelanCommon/Thread.h"

namespace Emulator {

enum EModelKind {
    mkSParameters = 0,
    mkHotTrace = 1,
    mkColdTrace = 2,
    mkCalibration = 3,
};

class CEmulatedDevice {
public:
    CEmulatedDevice();
    virtual ~CEmulatedDevice();
    CEmulatedDevice(const CEmulatedDevice&) = delete;
    CEmulatedDevice& operator=(const CEmulatedDevice&) = delete;

    // Loads a model of `kind` (EModelKind). 0 on success; -1 when the file does not exist or
    // the kind is unknown; otherwise the failing reader's code (XML models: -5 for a file
    // without rawdata, its frequency column or a number in it; XML noise traces: -1 when the
    // frequency vector is empty or the two vectors differ in length). A failed load keeps the
    // previous model. Kinds 0 to 2 take the device lock; kind 3 does not.
    int LoadModel(const std::string& fileName, int kind);

    // The RUN's generation: Generate on the current settings, models, port and noise flag,
    // under the device lock. 0, or OB_PARAMETER_INCORRECT (-32765) when the generator refused
    // (the generated data are then empty); the instrument stays usable either way.
    int Measure();

    // Under the device lock.
    void SetNoise(bool on);
    bool Noise() const;

    // The source port; 1 until the first P_SWITCH. The caller holds the device lock.
    void SetPort(int port) { m_Port = port; }
    int Port() const { return m_Port; }

    PLCore::CSafeObject& DeviceLock() const { return m_DeviceLock; }
    CEmulator& Generator() { return m_Generator; }
    const CEmulator& Generator() const { return m_Generator; }
    CalculateData& Calibration() { return m_Calibration; }
    const CalculateData& Calibration() const { return m_Calibration; }
    const GeneratedData& Data() const { return m_Data; }

    const PLCore::CSimpleMatrix& SParameterModel() const { return m_Model; }
    const PLCore::CSimpleMatrix& HotTrace() const { return m_Hot; }
    const PLCore::CSimpleMatrix& ColdTrace() const { return m_Cold; }

private:
    int LoadSParameters(const std::string& fileName);
    int LoadTrace(const std::string& fileName, PLCore::CSimpleMatrix& trace);

    mutable PLCore::CSafeObject m_DeviceLock;
    PLCore::CSimpleMatrix m_Model;
    PLCore::CSimpleMatrix m_Hot;
    PLCore::CSimpleMatrix m_Cold;
    CEmulator m_Generator;
    CalculateData m_Calibration;
    bool m_AddNoise = false;
    int m_Port = 1;
    GeneratedData m_Data;
};

} // namespace Emulator
