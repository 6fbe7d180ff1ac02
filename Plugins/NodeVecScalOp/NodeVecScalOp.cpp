// The vector-scalar operation node: applies one selected operation to every packet arriving at
// "in" (a vector, a part of a vector or a number) and sends the result on "out". The operation
// is chosen by the setting `operation` and by text packets at the input "operation", which are
// passed on to the output "operation". A text that names no operation is an expression,
// evaluated by the expression interpreter for every value ("x" the value, "i" its index, "j"
// the index in the whole vector).
//
// Settings: `operation` (default "*"), `factor` (default 1.0, the limit of "up_limit" and
// "down_limit").
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/Fourier.h"
#include "OrbelanCommon/WeightWindow.h"
#include "Platform/Interpreter.h"

namespace {

constexpr const char* kUnit = "NodeVecScalOp";
constexpr const char* kProcess = "TNodeVecScalOp::Process";
constexpr const char* kSetExpression = "TNodeVecScalOp::SetExpression";

// The numbers have gaps, and nothing here depends on them: operations are chosen through
// kOperations and compared by enumerator. opNone is the state before an operation or expression
// has been accepted.
enum EOperation {
    opNone = 0,
    opPowerToDb = 1,
    opDbToPower = 2,
    opReverse = 4,
    opAbs = 5,
    opRandom = 6,
    opAverage = 7,
    opMin = 8,
    opMax = 9,
    opInvert = 10,
    opVoltageToDb = 12,
    opDbToVoltage = 13,
    opUpLimit = 14,
    opDownLimit = 15,
    opFFT = 18,
    opInterpreter = 19,
    opLog10 = 20,
    opRFFT = 21,
    opSize = 22,
    opNuttall = 23,
    opSleep = 24,
};

struct SOperationName {
    const char* name;
    EOperation operation;
};

// Names must match exactly, including case: "FFT" selects the transform, while "fft" is not found
// and is treated as an expression. "interpreter" switches to the expression path without setting a
// new expression.
constexpr SOperationName kOperations[] = {
    {"tms(P)_dB(P)", opPowerToDb}, {"dB(P)_tms(P)", opDbToPower},   {"reverse", opReverse},
    {"abs", opAbs},                {"random", opRandom},            {"average", opAverage},
    {"min", opMin},                {"max", opMax},                  {"invert", opInvert},
    {"tms(U)_dB(U)", opVoltageToDb}, {"dB(U)_tms(U)", opDbToVoltage}, {"up_limit", opUpLimit},
    {"down_limit", opDownLimit},   {"FFT", opFFT},                  {"interpreter", opInterpreter},
    {"log10", opLog10},            {"RFFT", opRFFT},                {"size", opSize},
    {"nuttall", opNuttall},        {"sleep", opSleep},
};

// These turn a whole vector into one number, so TakeValue sends a new packet for them instead of
// changing the one received. They do not apply to single numbers.
bool IsReducing(EOperation op)
{
    return op == opAverage || op == opMin || op == opMax || op == opSize;
}

// Operations that change a vector in place.
bool ChangesVectors(EOperation op)
{
    // Keep this list in step with the cases of Change for vectors. An operation listed only here
    // would pass vectors on unchanged; one handled only there would be reported as unsupported.
    // "invert" and "sleep" are absent because they work on single numbers.
    switch (op) {
    case opPowerToDb: case opDbToPower: case opReverse: case opAbs: case opRandom:
    case opVoltageToDb: case opDbToVoltage: case opUpLimit: case opDownLimit: case opFFT:
    case opInterpreter: case opLog10: case opRFFT: case opNuttall:
        return true;
    default:
        return false;
    }
}

// The longest delay "sleep" accepts, in seconds: the range of a 32-bit millisecond counter.
constexpr double kLongestSleep = 4294967.295;

std::string HResultText(Platform::HRESULT hr)
{
    // Room for "0x", eight digits and the terminator. The cast to unsigned prints a negative code
    // in its usual form, such as 0x80004005.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Each output has a slot for one pending packet, and an input is taken only while the slot it
// feeds is empty. A blocked output therefore holds back its own input without losing packets, and
// the two paths do not block each other.
class TNodeVecScalOp : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeVecScalOp)
public:
    void Process() override
    {
        // The operation comes first, so that a value waiting in the same step is already handled
        // by the newly selected one.
        TakeOperation();
        if (!Sleeping() && PacketToSend.Empty() && iValue && iValue->GetPacketReady())
            TakeValue();
        // Both slots are offered in every step, also during a delay, so a result that could not
        // leave earlier gets another chance.
        PacketToSend.Offer(*this, oValue);
        OperationToSend.Offer(*this, oOperation);
        // A packet that waits out a delay is taken in the step that the delay's end brings,
        // also when nothing else arrives.
        if (Sleeping() && iValue && iValue->GetPacketReady())
            ProcessAt(*m_sleepUntil + std::chrono::steady_clock::duration(1));
    }

    // Selects an operation by name, or hands the text to SetExpression.
    void SetOperation(const std::string& text)
    {
        // Any new selection ends a running delay, even when "sleep" itself is selected again.
        m_sleepUntil.reset();
        const auto found = std::find_if(std::begin(kOperations), std::end(kOperations),
                                        [&](const SOperationName& o) { return text == o.name; });
        if (found == std::end(kOperations)) {
            // An accepted expression comes back here as "interpreter", which is in the table, so
            // the two methods call each other only once. A refused expression leaves the previous
            // operation selected.
            SetExpression(text);
            return;
        }
        m_operation = found->operation;
        m_reducing = IsReducing(m_operation);
        // The transform object is kept when switching between FFT and RFFT and freed for every
        // other operation; Transform relies on finding it here.
        if (m_operation == opFFT || m_operation == opRFFT) {
            if (!m_pFourier)
                m_pFourier = std::make_unique<PLCore::Fourier::CFourierTransform>();
        } else {
            m_pFourier.reset();
        }
    }

    // Sets the expression; an empty text removes it and releases the interpreter.
    void SetExpression(const std::string& text)
    {
        // The selected operation is not touched. If it is still opInterpreter afterwards,
        // HaveInterpreter reports each packet and nothing is sent.
        if (text.empty()) {
            m_expression.clear();
            Inter.reset();
            return;
        }
        m_expression = text;
        // The interpreter is created with the first expression and reused for later ones. After a
        // failed creation Inter is empty, so the next expression tries again.
        if (!Inter && !CreateInterpreter()) {
            m_expression.clear();
            return;
        }
        // The whole text reaches the interpreter, whatever its length.
        if (Platform::Failed(Inter->SetExpression(m_expression))) {
            m_expression.clear();
            NodeKit::ReportFailure(
                NODEKIT_SITE(kUnit, kSetExpression),
                NodeKit::WithMessage("false", NodeKit::Tr("Синтаксически неверное выражение")),
                Name());
        }
        // m_expression is empty at this point only if the interpreter refused the text. For "x*2"
        // the way is SetOperation, SetExpression, then SetOperation again with "interpreter",
        // which sets opInterpreter.
        if (!m_expression.empty())
            SetOperation("interpreter");
    }

protected:
    int Register(PLCore::CXmlNode) override
    {
        using namespace FlowCore;
        RegisterInLinkPoint("in", NodeKit::ClassesOf<CDoublePacket, CDoubleVector, CDoubleVectorPart>(),
                            lptData);
        // Numbers are admitted by the link as well, but they select nothing: TakeOperation
        // releases them and reports a failure.
        RegisterInLinkPoint("operation", NodeKit::ClassesOf<CDoublePacket, CStringPacket>(), lptData);
        RegisterOutLinkPoint("out", NodeKit::ClassesOf<CDoubleVector, CDoublePacket>(), lptData);
        RegisterOutLinkPoint("operation", NodeKit::ClassesOf<CStringPacket>(), lptData);
        return 0;
    }

    // Puts all state back before reading the settings, so nothing of an earlier run, such as a
    // pending packet or a delay, reaches the next one.
    int Initialize(PLCore::CXmlNode parameters) override
    {
        PacketToSend.Clear();
        OperationToSend.Clear();
        Inter.reset();
        m_expression.clear();
        m_pFourier.reset();
        // Must be reset before SetOperation below, because a refused expression leaves the
        // operation as it is. With opNone every value that arrives is released and reported as
        // unsupported.
        m_operation = opNone;
        m_reducing = false;
        m_sleepUntil.reset();
        m_factor = 1.0;
        iValue = GetInLinkPoint("in");
        iOperation = GetInLinkPoint("operation");
        oValue = GetOutLinkPoint("out");
        oOperation = GetOutLinkPoint("operation");
        std::string operation = "*";
        if (parameters) {
            const NodeKit::CSettings settings(parameters);
            operation = settings.Text("operation", "*");
            m_factor = settings.Double("factor", 1.0);
        }
        // A refused expression is only reported: the method still returns 0, and a later text at
        // "operation" can select something else.
        SetOperation(operation);
        return 0;
    }

    int Finalize() override
    {
        // The empty text releases the interpreter. Results and echoes still waiting in the slots
        // are dropped unsent.
        SetExpression("");
        PacketToSend.Clear();
        OperationToSend.Clear();
        m_pFourier.reset();
        return 0;
    }

private:
    // A text at "operation" selects the operation and goes on to the echo output; anything else
    // is released there, so that it cannot block the input.
    void TakeOperation()
    {
        // While the previous echo has not left, the next text stays at the input, so no echo is
        // overwritten. The change of operation waits with it, while values go on under the current
        // operation.
        if (!OperationToSend.Empty() || !iOperation || !iOperation->GetPacketReady())
            return;
        FlowCore::CBasePacket* packet = iOperation->GetPacketRef();
        auto* text = NodeKit::PacketAs<FlowCore::CStringPacket>(packet);
        if (!text) {
            iOperation->ReleasePacket();
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess),
                                   "dynamic_cast<CStringPacket*>(iOperation->GetPacketRef())!=NULL",
                                   Name());
            return;
        }
        // The text belongs to the packet, so it has to be used before the packet is taken or
        // released below.
        SetOperation(text->GetString());
        // Without a link nothing would ever empty the slot, and the check at the top would then
        // block every further operation; the packet is released instead.
        if (oOperation && oOperation->IsLinked())
            OperationToSend.Put(NodeKit::TakePacket(iOperation));
        else
            iOperation->ReleasePacket();
    }

    bool Sleeping() const
    {
        // The end time itself still counts as sleeping, which is why Process asks to be called one
        // clock tick after it. The steady clock keeps the delay independent of changes to the
        // system time.
        return m_operation == opSleep && m_sleepUntil &&
               std::chrono::steady_clock::now() <= *m_sleepUntil;
    }

    void TakeValue()
    {
        // Every branch below must take or release the packet, or it would stay at the input and
        // hold up all that follow. A vector part is also a vector, so it goes through the first
        // branch.
        FlowCore::CBasePacket* packet = iValue->GetPacketRef();
        if (auto* vector = NodeKit::PacketAs<FlowCore::CDoubleVector>(packet)) {
            if (m_reducing) {
                // Reduce reads the packet where it lies, so the release has to come after it.
                PacketToSend.Put(new FlowCore::CDoublePacket(Reduce(*vector)));
                iValue->ReleasePacket();
            } else if (ChangesVectors(m_operation)) {
                NodeKit::PacketPtr taken = NodeKit::TakePacket(iValue);
                // The cast is repeated on the taken packet: `vector` pointed to the packet at the
                // input and must not be used once that has been given up.
                auto* DAB = NodeKit::PacketAs<FlowCore::CDoubleVector>(taken.get());
                if (!DAB) {
                    NodeKit::ReportFailure(
                        NODEKIT_SITE(kUnit, kProcess),
                        "(DAB = dynamic_cast<CDoubleVector*>(iValue->GetPacketCopyAndRelease()))!=NULL",
                        Name());
                    return;
                }
                // When Change returns false, `taken` goes out of scope and the packet is freed
                // without anything being sent.
                if (Change(*DAB))
                    PacketToSend.Put(std::move(taken));
            } else {
                iValue->ReleasePacket();
                ReportUnsupported();
            }
            return;
        }
        // Single numbers support only "invert", "sleep" and the interpreter. For other operations
        // Change reports the failure, and the packet is dropped.
        if (NodeKit::PacketAs<FlowCore::CDoublePacket>(packet)) {
            NodeKit::PacketPtr taken = NodeKit::TakePacket(iValue);
            auto* DP = NodeKit::PacketAs<FlowCore::CDoublePacket>(taken.get());
            if (!DP) {
                NodeKit::ReportFailure(
                    NODEKIT_SITE(kUnit, kProcess),
                    "(DP = dynamic_cast<CDoublePacket*>(iValue->GetPacketCopyAndRelease()))!=NULL",
                    Name());
                return;
            }
            if (Change(*DP))
                PacketToSend.Put(std::move(taken));
            return;
        }
        iValue->ReleasePacket();
        ReportUnsupported();
    }

    void ReportUnsupported()
    {
        NodeKit::ReportFailure(
            NODEKIT_SITE(kUnit, kProcess),
            NodeKit::WithMessage("0", NodeKit::Tr("Операция не поддерживается для данного типа")),
            Name());
    }

    // Called only for the reducing operations, so the default branch is "size". For the values 3,
    // 1, 2 the results are average 2, min 1, max 3 and size 3.
    double Reduce(const FlowCore::CDoubleVector& vector) const
    {
        const std::uint32_t n = vector.Size();
        const double* x = vector.Data();
        switch (m_operation) {
        case opAverage: {
            if (n == 0)
                return std::numeric_limits<double>::quiet_NaN();
            double sum = 0;
            for (std::uint32_t k = 0; k < n; ++k)
                sum += x[k];
            return sum / n;
        }
        case opMin: {
            // This start value is also the result for an empty vector. A NaN fails the comparison
            // and is skipped, whereas in the average it makes the whole result NaN; "max" works
            // the same way from the negative limit.
            double result = 1.7e308;
            for (std::uint32_t k = 0; k < n; ++k)
                if (x[k] < result)
                    result = x[k];
            return result;
        }
        case opMax: {
            double result = -1.7e308;
            for (std::uint32_t k = 0; k < n; ++k)
                if (x[k] > result)
                    result = x[k];
            return result;
        }
        default:
            return n;
        }
    }

    // Changes the values in place; false when the packet is not to be sent.
    bool Change(FlowCore::CDoubleVector& DAB)
    {
        const std::uint32_t n = DAB.Size();
        double* x = DAB.Data();
        switch (m_operation) {
        case opPowerToDb:
            // The sign is lost, and the floor of 1e-100 keeps the logarithm finite: 100 gives 20
            // dB, 0 gives -1000 dB.
            for (std::uint32_t k = 0; k < n; ++k)
                x[k] = 10.0 * std::log10(std::max(std::fabs(x[k]), 1e-100));
            break;
        case opDbToPower:
            // The inverse for positive powers: 20 dB gives 10^2 = 100.
            for (std::uint32_t k = 0; k < n; ++k)
                x[k] = std::pow(10.0, x[k] * 0.1);
            break;
        case opReverse:
            std::reverse(x, x + n);
            break;
        case opAbs:
            for (std::uint32_t k = 0; k < n; ++k)
                x[k] = std::fabs(x[k]);
            break;
        case opRandom:
            // Overwrites the input; only its length matters. The numbers are multiples of 0.0001
            // from 0 to 1, both ends included.
            for (std::uint32_t k = 0; k < n; ++k)
                x[k] = (std::rand() % 10001) * 0.0001;
            break;
        case opVoltageToDb:
            // Amplitudes count twice as much as powers: 100 gives 40 dB here, and 0 gives -2000 dB
            // because of the same floor.
            for (std::uint32_t k = 0; k < n; ++k)
                x[k] = 20.0 * std::log10(std::max(std::fabs(x[k]), 1e-100));
            break;
        case opDbToVoltage:
            for (std::uint32_t k = 0; k < n; ++k)
                x[k] = std::pow(10.0, x[k] * 0.05);
            break;
        case opUpLimit:
            // A NaN fails the comparison and passes through unchanged; the lower limit below
            // behaves the same way.
            for (std::uint32_t k = 0; k < n; ++k)
                if (x[k] > m_factor)
                    x[k] = m_factor;
            break;
        case opDownLimit:
            for (std::uint32_t k = 0; k < n; ++k)
                if (x[k] < m_factor)
                    x[k] = m_factor;
            break;
        case opLog10:
            // No absolute value is taken here, unlike in the dB conversions: zero and negative
            // numbers all end at the floor and give -100.
            for (std::uint32_t k = 0; k < n; ++k)
                x[k] = std::log10(std::max(x[k], 1e-100));
            break;
        case opFFT:
        case opRFFT:
            // If the length is unsuitable, Transform reports it and leaves the values alone; the
            // vector is then still sent, unchanged.
            Transform(DAB);
            break;
        case opNuttall:
            // The window is prepared for the length of each vector, since that may change from one
            // packet to the next.
            m_window.Prepare(PLCore::WeightWindow::twNuttall, static_cast<int>(n), 6.0, 6.0, 6.0,
                             true);
            for (std::uint32_t k = 0; k < n; ++k)
                x[k] *= m_window.Window(static_cast<int>(k));
            break;
        case opInterpreter: {
            if (!HaveInterpreter())
                return false;
            // Only a part has an offset. In a part that starts at 100, the third value has i = 2
            // and j = 102; in a whole vector i and j are equal.
            const auto* part = dynamic_cast<const FlowCore::CDoubleVectorPart*>(&DAB);
            const double offset = part ? part->Offset() : 0.0;
            for (std::uint32_t k = 0; k < n; ++k) {
                double result = 0;
                // Stops at the first failure, which gives one report per vector instead of one per
                // value. Values before it are already replaced, the rest keep their input, and the
                // vector is still sent.
                if (!Evaluate(x[k], k, offset + k, result)) {
                    ReportEvaluationError();
                    break;
                }
                x[k] = result;
            }
            break;
        }
        default:
            break;
        }
        return true;
    }

    bool Change(FlowCore::CDoublePacket& DP)
    {
        switch (m_operation) {
        case opInvert:
            // Logical inversion: 0 becomes 1, and anything else, NaN included, becomes 0.
            DP.SetValue(DP.GetValue() == 0 ? 1.0 : 0.0);
            return true;
        case opInterpreter: {
            if (!HaveInterpreter())
                return false;
            double result = 0;
            // A single number has no position, so i and j are both 0. After a failed evaluation
            // the number goes on unchanged.
            if (Evaluate(DP.GetValue(), 0, 0, result))
                DP.SetValue(result);
            else
                ReportEvaluationError();
            return true;
        }
        case opSleep:
            // The delay does not hold back this packet: the number goes on at once, and it is the
            // next input that waits.
            StartSleep(DP.GetValue());
            return true;
        default:
            ReportUnsupported();
            return false;
        }
    }

    // FFT and RFFT in place, for a power-of-two length only; any other length leaves the
    // values as they are.
    void Transform(FlowCore::CDoubleVector& DAB)
    {
        const std::uint32_t n = DAB.Size();
        // An empty vector has to be caught here, because 0 would pass the power-of-two test below.
        if (n == 0)
            return;
        // A power of two has a single bit set, so clearing the lowest one leaves 0: 1024 & 1023 is
        // 0, while 1000 & 999 is 992. The upper bound protects the conversion to int further down.
        if ((n & (n - 1)) != 0 || n > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
            NodeKit::ReportFailure(
                NODEKIT_SITE(kUnit, kProcess),
                NodeKit::WithMessage("(DAB->Size()&(DAB->Size()-1))==0",
                                     NodeKit::Tr("Размерность массива для БПФ не является степенью двойки")),
                Name());
            return;
        }
        if (!m_pFourier) {
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess), "m_pFourier != NULL", Name());
            return;
        }
        // Input and output are the same buffer, so the vector is transformed in place; the last
        // argument is true only for RFFT.
        m_pFourier->Transform(static_cast<int>(n), DAB.Data(), DAB.Data(), m_operation == opRFFT);
    }

    // The expression path without an interpreter (the class missing, or "interpreter" named
    // before any expression was accepted) is reported and sends nothing.
    bool HaveInterpreter()
    {
        if (Inter)
            return true;
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess), "Inter!=NULL", Name());
        return false;
    }

    bool Evaluate(double x, double i, double j, double& result)
    {
        using Platform::Failed;
        // The variables have to be set before the expression is evaluated. The chain stops at the
        // first call that fails, and the callers then keep the old value and ignore `result`.
        return !Failed(Inter->SetVariable(kX, x)) && !Failed(Inter->SetVariable(kI, i)) &&
               !Failed(Inter->SetVariable(kJ, j)) && !Failed(Inter->Evaluate(&result));
    }

    void ReportEvaluationError()
    {
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess),
                               NodeKit::Tr("Ошибка при расчёте выражения"));
    }

    // The value is a delay in seconds before the next input is taken; a negative value or
    // none that is a number gives none, a longer one than a 32-bit millisecond counter holds is
    // cut to that.
    void StartSleep(double seconds)
    {
        m_sleepUntil.reset();
        // Written as a negated comparison so that NaN is caught together with zero and negative
        // numbers.
        if (!(seconds > 0))
            return;
        // The cut comes before the multiplication, so even an infinite value fits the integer: it
        // becomes 4294967295 ms. Fractions of a millisecond are dropped: 0.25 s gives 250 ms,
        // 0.0004 s gives none.
        const auto delay = std::chrono::milliseconds(
            static_cast<std::int64_t>(std::min(seconds, kLongestSleep) * 1000.0));
        m_sleepUntil = std::chrono::steady_clock::now() + delay;
    }

    // Creates the interpreter, makes it refuse every name but "x", "i" and "j" (a misspelt
    // operation or name is then a syntax error instead of a variable that is always NaN) and
    // declares those three; reports and returns false when that fails.
    bool CreateInterpreter()
    {
        const Platform::HRESULT hr =
            Platform::ClassRegistry::instance().createInstance(Platform::CLSID_Interpreter, Inter);
        if (Platform::Failed(hr) || !Inter) {
            // Every failing path empties Inter, so that a half-prepared interpreter is never used
            // and the next expression starts with a new one.
            Inter.reset();
            NodeKit::ReportFailure(
                NODEKIT_SITE(kUnit, kSetExpression),
                NodeKit::WithMessage(
                    "CoCreateInstance(CLSID_Interpreter, NULL, CLSCTX_INPROC_SERVER, "
                    "__uuidof(IInterpreter), (LPVOID*)&Inter)==0",
                    NodeKit::Tr("Класс \"OrbelanInterpreter.Interpreter\" не зарегестрирован. "
                                "Необходимо переустановить программное обеспечение.")),
                Name());
            return false;
        }
        const Platform::HRESULT strict = Inter->SetDeclareOnUse(Platform::VARIANT_FALSE);
        if (Platform::Failed(strict)) {
            Inter.reset();
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kSetExpression),
                                   "IInterpreter::SetDeclareOnUse(false): " + HResultText(strict),
                                   Name());
            return false;
        }
        // Names are no longer declared on use, so these three must be declared before an
        // expression that contains them is set.
        for (const std::string* name : {&kX, &kI, &kJ}) {
            const Platform::HRESULT declared = Inter->DeclareVariable(*name);
            if (Platform::Failed(declared)) {
                Inter.reset();
                NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kSetExpression),
                                       "IInterpreter::DeclareVariable(\"" + *name +
                                           "\"): " + HResultText(declared),
                                       Name());
                return false;
            }
        }
        return true;
    }

    // Kept as ready strings because Evaluate passes all three for every value of a vector.
    inline static const std::string kX = "x";
    inline static const std::string kI = "i";
    inline static const std::string kJ = "j";

    // The link points are looked up in Initialize. Both inputs are tested for null before they are
    // used.
    FlowCore::IInLinkPoint* iValue = nullptr;
    FlowCore::IInLinkPoint* iOperation = nullptr;
    FlowCore::IOutLinkPoint* oValue = nullptr;
    FlowCore::IOutLinkPoint* oOperation = nullptr;
    NodeKit::CPendingSlot PacketToSend;     // the result for "out"
    NodeKit::CPendingSlot OperationToSend;  // the echo for "operation"

    EOperation m_operation = opNone;
    // Derived from m_operation; SetOperation and Initialize set the two together, and any new
    // place that changes one must change the other.
    bool m_reducing = false;
    // Read from the settings in Initialize only; packets at "operation" cannot change it.
    double m_factor = 1.0;
    std::string m_expression;
    Platform::Ptr<Platform::IInterpreter> Inter;
    std::unique_ptr<PLCore::Fourier::CFourierTransform> m_pFourier;
    PLCore::WeightWindow::CWeightWindow m_window;
    // End of the running delay; empty when there is none.
    std::optional<std::chrono::steady_clock::time_point> m_sleepUntil;
};

} // namespace

PL_EXPORT_NODE(TNodeVecScalOp)
