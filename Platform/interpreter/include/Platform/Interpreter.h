#pragma once
// The expression interpreter: compiles a formula once and evaluates it many times with the
// current values of named variables.
//
// The language: numbers ("2", "0.5", "1e6"), the operators + - * / ^ with the usual precedence
// (^ binds tightest and groups to the right; a unary minus applies to what follows it, so
// "-2^2" is -4), parentheses, and the functions abs, sqr, sqrt, ln, log (base 10), sin, cos,
// tg and ctg. Angles are in degrees. Arithmetic follows IEEE 754: NaN propagates, division by
// zero gives an infinity or NaN, never an error.
//
// Variable names are whole tokens out of the declared set, so a name may hold Cyrillic letters,
// dots, blanks and brackets ("а.арг", "м12.Trace 1 (S21)"); where two declared names start at
// the same place, the longer one is taken. A name is only recognised where it is not part of a
// longer word. A word of letters, digits, '_' and '.' that is no declared name and no function
// is declared when the expression uses it (its value is NaN until it is set): callers may set
// an expression before they declare the names it uses. A caller that knows all its names turns
// this off (SetDeclareOnUse(false)): such a word is then refused as an unknown name. Setting an
// undeclared name declares it.
//
// Limits: an expression of at most kMaxExpressionLength bytes and kMaxNesting levels of
// parentheses; longer or deeper texts are refused with a message, and a refused text leaves
// the previous expression in force.
//
// `ExpressionInterpreter` is the engine; `IInterpreter` is its automation interface, registered
// as the in-process class "OrbelanInterpreter.Interpreter" by RegisterInterpreterClass. Neither
// is safe for use from several threads at once.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/Automation.h"

namespace Platform {

inline constexpr std::size_t kMaxExpressionLength = 65536;
inline constexpr int kMaxNesting = 256;

class PLATFORM_API ExpressionInterpreter {
public:
    ExpressionInterpreter();
    ~ExpressionInterpreter();
    ExpressionInterpreter(const ExpressionInterpreter&) = delete;
    ExpressionInterpreter& operator=(const ExpressionInterpreter&) = delete;

    // Compiles `text`. Returns false with a message in `error` (when given) and keeps the
    // previous expression when the text cannot be used. An empty text evaluates to NaN.
    bool SetExpression(std::string_view text, std::string* error = nullptr);
    // Whether SetExpression declares the words it does not know (true, the default) or refuses
    // them. Applies to the expressions set afterwards.
    void SetDeclareOnUse(bool declare);
    bool DeclaresOnUse() const;
    const std::string& Expression() const;

    // Makes `name` known; a name declared before keeps its value. Returns false for an empty
    // name or one that holds a control character.
    bool DeclareVariable(std::string_view name);
    bool IsDeclared(std::string_view name) const;
    // Gives `name` its value, declaring it first when needed. False as for DeclareVariable.
    bool SetVariable(std::string_view name, double value);
    // Where the value of `name` is kept, declaring it first when needed: writing there sets the
    // variable. The address stays valid for the interpreter's life. Null as for DeclareVariable.
    double* Variable(std::string_view name);

    // The expression's value with the current variables. Never throws: NaN when the value
    // cannot be computed, with the reason in `error` (when given).
    double Evaluate(std::string* error = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

class PLATFORM_API IInterpreter : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{AB55DB7C-66FC-4558-9000-A7BD0CAABB55}");
    static const InterfaceInfo& info();

    // 1: compiles the expression; fails (DISP_E_EXCEPTION with the reason) for a text the
    // interpreter cannot use, which keeps the previous expression.
    virtual HRESULT SetExpression(const std::string& Expression) = 0;
    // 2: makes a variable name known.
    virtual HRESULT DeclareVariable(const std::string& Name) = 0;
    // 3: sets a variable (declaring it when needed) for the next evaluation.
    virtual HRESULT SetVariable(const std::string& Name, double Value) = 0;
    // 4: the value of the expression with the current variables.
    virtual HRESULT Evaluate(double* Result) = 0;
    // 5: VARIANT_FALSE: later expressions are refused when they use a word that is no declared
    // name and no function, instead of declaring it (VARIANT_TRUE, the default).
    virtual HRESULT SetDeclareOnUse(VARIANT_BOOL Declare) = 0;
};

inline constexpr Guid CLSID_Interpreter = Guid::fromLiteral("{0EFD62D7-161E-4787-B0AA-20E4BD0A3C61}");
inline constexpr const char* kInterpreterProgId = "OrbelanInterpreter.Interpreter";

// Enters the interpreter class in `registry` (as an installation registers it).
PLATFORM_API void RegisterInterpreterClass(ClassRegistry& registry);

} // namespace Platform
