/*
 * Turns formulas over named variables into something that can be evaluated many times, and offers
 * that engine as an automation class. Setting an expression runs in stages: the text is rewritten
 * so that names become numbered slots, muParser parses the result and decides whether it is
 * accepted, and the same tokens are compiled into a small stack program that is kept only if it
 * gives muParser's values. Evaluation runs that program, or muParser where there is none. Both
 * read the variables through addresses into one deque of values, so setting a variable needs no
 * recompiling. The automation object wraps an engine of its own and turns its refusals into error
 * results.
 */
#include "Platform/Interpreter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <vector>

#include <muParser.h>

namespace Platform {

namespace {

// The value of a variable that was declared but not set yet, and of a blank expression.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Scales an angle before the standard functions see it: sin(30) becomes std::sin(0.5236), about
// 0.5.
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

double Abs(double x) { return std::fabs(x); }
double Sqr(double x) { return x * x; }
double Sqrt(double x) { return std::sqrt(x); }
double Ln(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double SinDeg(double x) { return std::sin(x * kRadiansPerDegree); }
double CosDeg(double x) { return std::cos(x * kRadiansPerDegree); }
double TgDeg(double x) { return std::tan(x * kRadiansPerDegree); }
// At 0 degrees the tangent is 0 and the quotient is +infinity, in keeping with the rule that
// division by zero is no error.
double CtgDeg(double x) { return 1.0 / std::tan(x * kRadiansPerDegree); }

struct Function {
    const char* name;
    double (*fn)(double);
};
// The one list of functions: Translate recognises names by it, muParser gets its definitions from
// it and the compiled program calls its pointers. An entry takes one argument, and its name must
// be a single word as IsWordStart and IsWordByte define it, since Translate looks up whole words.
constexpr Function kFunctions[] = {
    {"abs", Abs}, {"sqr", Sqr}, {"sqrt", Sqrt}, {"ln", Ln},   {"log", Log10},
    {"sin", SinDeg}, {"cos", CosDeg}, {"tg", TgDeg}, {"ctg", CtgDeg},
};

// One token of a translated expression, for the compiled program.
struct Token {
    // Other marks a number that could not be read whole. Compiler::Primary refuses it, which
    // leaves the expression to muParser.
    enum Kind : std::uint8_t { Number, Slot, Function, Operator, Open, Close, Other } kind;
    double number = 0;
    std::size_t slot = 0;
    double (*fn)(double) = nullptr;
    char op = 0;
};

bool IsFunctionName(std::string_view word)
{
    // The comparison is exact, so "Sin" is not the function "sin" but an ordinary word.
    return std::any_of(std::begin(kFunctions), std::end(kFunctions),
                       [&](const Function& f) { return word == f.name; });
}

double (*FunctionOf(std::string_view word))(double)
{
    for (const Function& f : kFunctions)
        if (word == f.name)
            return f.fn;
    // Translate asks IsFunctionName first, so it does not put this null into a token.
    return nullptr;
}

// Bytes that may continue a word: ASCII letters, digits, '_', '.', and every byte of a
// multi-byte UTF-8 character.
bool IsWordByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c >= 0x80;
}
bool IsWordStart(unsigned char c)
{
    // Unlike IsWordByte this leaves out digits and the point: those may continue a word, but at
    // its start they belong to a number.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Slot 3 becomes "v_3". The parser thus sees plain ASCII identifiers, whatever blanks, brackets or
// Cyrillic letters the declared name holds.
std::string SlotName(std::size_t slot) { return "v_" + std::to_string(slot); }

// A number as muparser reads it (always with a point); a text it would not read whole gives a
// token the compiler refuses.
Token NumberToken(std::string_view text)
{
    Token token{Token::Number};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), token.number);
    // Both checks are needed: "1.2.3" stops after "1.2" without an error code, while "1e999" is
    // read to its end but reports a value out of range.
    if (ec != std::errc() || end != text.data() + text.size())
        token.kind = Token::Other;
    return token;
}

// Hashes names for lookups by std::string_view without making a string.
struct NameHash {
    using is_transparent = void;
    // The map's keys are hashed through the same string_view hash as the looked-up names, so both
    // forms of a name land in the same bucket.
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// Equality for the short names of the data path, without a library call.
inline bool SameName(const std::string& a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < b.size(); ++k)
        if (a[k] != b[k])
            return false;
    return true;
}

// How many recently set names SetVariable finds without hashing.
constexpr std::size_t kRecentNames = 8;

// One step of a compiled expression on a stack of values.
struct Step {
    // Const and Var push a value, the binary steps replace the two topmost values with one, and
    // Neg and Call change the topmost value in place.
    enum Kind : std::uint8_t { Const, Var, Add, Sub, Mul, Div, Pow, Neg, Call } kind;
    double number = 0;
    std::size_t slot = 0;          // Var: the slot, until the program is bound
    const double* var = nullptr;   // Var: the value, once bound
    double (*fn)(double) = nullptr;
};

// Compiles tokens into a program for a stack machine, by recursive descent with muparser's
// precedence: + - below * / and the signs, ^ above them and grouping to the right. Gives up
// (false) on anything else, such as nesting deeper than kMaxCompileDepth; muparser
// then evaluates the expression itself.
class Compiler {
public:
    // Holds a reference to the tokens, so they must outlive the object. Position, depth and output
    // are not reset, so an object serves for one Compile call.
    explicit Compiler(const std::vector<Token>& tokens) : m_tokens(tokens) {}

    bool Compile(std::vector<Step>& program)
    {
        // Tokens left over mean failure: for "2 3" Sum() stops after the 2. The caller's program
        // is written only on success.
        if (m_tokens.empty() || !Sum() || m_pos != m_tokens.size())
            return false;
        program = std::move(m_program);
        return true;
    }

private:
    // Bounds the recursion. Plain parentheses within kMaxNesting reach 257 at most, 256 levels
    // plus the outermost Sum(); a chain such as 2^2^2 also counts one level for each ^.
    static constexpr int kMaxCompileDepth = 512;

    const Token* Peek() const { return m_pos < m_tokens.size() ? &m_tokens[m_pos] : nullptr; }
    bool IsOperator(char op) const
    {
        const Token* t = Peek();
        return t && t->kind == Token::Operator && t->op == op;
    }
    void Emit(Step::Kind kind) { m_program.push_back(Step{kind}); }

    bool Sum()
    {
        // A failing return leaves m_depth raised. That does no harm, because a failure anywhere
        // makes the whole Compile() fail.
        if (++m_depth > kMaxCompileDepth)
            return false;
        if (!Product())
            return false;
        // The operator is emitted after both operands, and the loop groups to the left: "8-3-2"
        // becomes 8 3 Sub 2 Sub, which is 3. Recursing for the right side instead would give
        // 8-(3-2) = 7.
        while (IsOperator('+') || IsOperator('-')) {
            const char op = m_tokens[m_pos++].op;
            if (!Product())
                return false;
            Emit(op == '+' ? Step::Add : Step::Sub);
        }
        --m_depth;
        return true;
    }

    bool Product()
    {
        // Operands come from Signed(), not Power(), so a sign may follow the operator: "2*-3"
        // becomes 2 3 Neg Mul.
        if (!Signed())
            return false;
        while (IsOperator('*') || IsOperator('/')) {
            const char op = m_tokens[m_pos++].op;
            if (!Signed())
                return false;
            Emit(op == '*' ? Step::Mul : Step::Div);
        }
        return true;
    }

    // Signs in front of a power: "-2^2" is -(2^2).
    bool Signed()
    {
        // Each minus flips the flag and a plus leaves it, so an even number of minuses cancels and
        // at most one Neg is emitted, after the whole power.
        bool negative = false;
        while (IsOperator('-') || IsOperator('+'))
            negative ^= m_tokens[m_pos++].op == '-';
        if (!Power())
            return false;
        if (negative)
            Emit(Step::Neg);
        return true;
    }

    bool Power()
    {
        if (!Primary())
            return false;
        // The exponent is parsed by Signed(), which comes back here for a further ^. That admits
        // "2^-1" and groups to the right: "2^3^2" becomes 2 3 2 Pow Pow, 2^9 = 512. This recursion
        // does not pass through Sum(), so it counts its own depth.
        if (IsOperator('^')) {
            ++m_pos;
            if (++m_depth > kMaxCompileDepth || !Signed())
                return false;
            --m_depth;
            Emit(Step::Pow);
        }
        return true;
    }

    bool Primary()
    {
        // Parses one operand: a number, a variable, a function call or a parenthesised sum. After
        // it returns true, the emitted steps leave exactly one more value on the stack.
        const Token* t = Peek();
        if (!t)
            return false;
        switch (t->kind) {
        case Token::Number:
            ++m_pos;
            m_program.push_back(Step{Step::Const, t->number});
            return true;
        case Token::Slot:
            ++m_pos;
            m_program.push_back(Step{Step::Var, 0, t->slot});
            return true;
        case Token::Function: {
            ++m_pos;
            // A function must be followed by its parenthesis and exactly one sum. The argument's
            // steps come first, then Call replaces the value they leave.
            const Token* open = Peek();
            if (!open || open->kind != Token::Open)
                return false;
            ++m_pos;
            if (!Sum() || !Peek() || Peek()->kind != Token::Close)
                return false;
            ++m_pos;
            m_program.push_back(Step{Step::Call, 0, 0, nullptr, t->fn});
            return true;
        }
        case Token::Open:
            ++m_pos;
            // Parentheses emit no step of their own; the order of the steps already expresses the
            // grouping.
            if (!Sum() || !Peek() || Peek()->kind != Token::Close)
                return false;
            ++m_pos;
            return true;
        default:
            return false;
        }
    }

    const std::vector<Token>& m_tokens;
    std::size_t m_pos = 0;
    int m_depth = 0;
    std::vector<Step> m_program;
};

// Runs a bound program; `stack` holds at least as many values as the program has steps.
double Run(const std::vector<Step>& program, double* stack)
{
    // `top` refers to the last value pushed. The program must not be empty and its Var steps must
    // be bound. For "2+3*4" the stack grows to 2 3 4, Mul makes it 2 12 and Add leaves 14. A step
    // pushes one value at most, hence the required size of `stack`.
    double* top = stack - 1;
    for (const Step& step : program) {
        switch (step.kind) {
        case Step::Const: *++top = step.number; break;
        case Step::Var: *++top = *step.var; break;
        case Step::Add: top[-1] = top[-1] + top[0]; --top; break;
        case Step::Sub: top[-1] = top[-1] - top[0]; --top; break;
        case Step::Mul: top[-1] = top[-1] * top[0]; --top; break;
        case Step::Div: top[-1] = top[-1] / top[0]; --top; break;
        case Step::Pow: top[-1] = std::pow(top[-1], top[0]); --top; break;
        case Step::Neg: top[0] = -top[0]; break;
        case Step::Call: top[0] = step.fn(top[0]); break;
        }
    }
    return *top;
}

// The same value, NaN counting as equal to NaN.
bool SameValue(double a, double b)
{
    // Comparing the bytes is stricter than ==: 0.0 and -0.0 differ, and so do results that differ
    // in the last bit. NaNs may differ in their bits and are therefore handled first.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// The engine's state. A name maps to a slot, which is an index into `values`; `slots` and
// `byFirstByte` hold the same names and must be extended together, through Name().
struct ExpressionInterpreter::Impl {
    // Values live in a deque so that their addresses stay put for the compiled expressions.
    std::deque<double> values;
    // Name to index in `values`. std::equal_to<> together with the transparent hash lets find()
    // take a string_view.
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> slots;
    // The names set last with the addresses of their values: a caller that sets the same few
    // variables for every value finds them here. Slots are never reused, so entries stay valid.
    struct Recent {
        std::string name;
        double* value;
    };
    std::vector<Recent> recent;
    // Counts replacements once `recent` is full; modulo kRecentNames it gives the entry to
    // overwrite next, the one that has stayed longest.
    std::size_t nextRecent = 0;
    // Declared names by their first byte, longest first.
    std::vector<std::string> byFirstByte[256];

    // The last accepted text as the caller wrote it, not its translation.
    std::string expression;
    // False: a word that is no declared name and no function is refused.
    bool declareOnUse = true;
    // Null until an expression is accepted, and for a blank one. Its variables are bound to
    // addresses in `values`.
    std::unique_ptr<mu::Parser> parser;
    // The same expression compiled for a stack machine, which evaluates it faster than the
    // parser's own loop; empty when muparser evaluates it.
    std::vector<Step> program;
    // Working space for Run(), sized with the program when the expression is set, so that an
    // evaluation allocates nothing.
    std::vector<double> stack;

    // The program for `tokens` when it agrees with `parser`, else an empty one.
    std::vector<Step> Compiled(const std::vector<Token>& tokens, mu::Parser& parser,
                               const std::vector<std::size_t>& used);

    std::size_t Declare(std::string_view name)
    {
        // The name must not be empty, because Name() reads its first byte; DeclareVariable checks
        // this. A known name keeps its slot and value.
        auto it = slots.find(name);
        if (it != slots.end())
            return it->second;
        values.push_back(kNaN);
        Name(name, values.size() - 1);
        return values.size() - 1;
    }

    // Enters `name` for the value in `slot`.
    void Name(std::string_view name, std::size_t slot)
    {
        slots.emplace(std::string(name), slot);
        auto& list = byFirstByte[static_cast<unsigned char>(name.front())];
        // Finds the first name shorter than the new one, so names of equal length keep their order
        // of entry. With lengths 5, 3, 1 a new name of length 3 goes before the 1. MatchDeclared
        // relies on this order.
        const auto at = std::upper_bound(list.begin(), list.end(), name.size(),
                                         [](std::size_t size, const std::string& n) { return size > n.size(); });
        list.emplace(at, name);
    }

    // The longest declared name that stands as a whole token at `pos`, or an empty view.
    std::string_view MatchDeclared(std::string_view text, std::size_t pos) const
    {
        // The list runs from long to short, so the first name that fits is the longest. With "a"
        // and "a.b" declared, "a.b+1" gives "a.b", while "a.c" gives nothing: "a" would be
        // followed by a point, which continues the word.
        for (const std::string& name : byFirstByte[static_cast<unsigned char>(text[pos])]) {
            if (text.compare(pos, name.size(), name) != 0)
                continue;
            const std::size_t end = pos + name.size();
            // Only a name that ends in a word byte needs a boundary after it. One that ends in a
            // bracket, such as "Trace 1 (S21)", is complete whatever follows.
            const bool wordEnd = IsWordByte(static_cast<unsigned char>(name.back()));
            if (wordEnd && end < text.size() && IsWordByte(static_cast<unsigned char>(text[end])))
                continue;
            return std::string_view(text).substr(pos, name.size());
        }
        return {};
    }

    // Rewrites `text` into the parser's own language: declared and new names become slot
    // variables; only numbers, operators, parentheses and function names remain. A comma is
    // refused: no function takes two arguments, and muparser would read "1,5" as two
    // expressions and give the last.
    // Returns false with a message for a text that cannot be used.
    bool Translate(std::string_view text, std::string& out, std::vector<std::string>& newNames,
                   std::vector<std::size_t>& used, std::vector<Token>& tokens, std::string& error) const
    {
        out.reserve(text.size());
        int depth = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            // Keeps a declared name from being found in the middle of a word; MatchDeclared itself
            // looks only at the end of the name.
            const bool atWordBoundary = i == 0 || !IsWordByte(static_cast<unsigned char>(text[i - 1]));
            if (atWordBoundary) {
                // Declared names are tried before numbers and functions, so a variable called
                // "sin" hides the function of that name.
                const std::string_view declared = MatchDeclared(text, i);
                if (!declared.empty()) {
                    const std::size_t slot = slots.find(declared)->second;
                    // The blanks keep the slot name apart from its neighbours. For a name that
                    // ends in a bracket and is directly followed by 5, "v_1" and "5" would
                    // otherwise merge into the different variable "v_15".
                    out += ' ';
                    out += SlotName(slot);
                    out += ' ';
                    used.push_back(slot);
                    tokens.push_back(Token{Token::Slot, 0, slot});
                    i += declared.size();
                    continue;
                }
            }
            if (IsDigit(c) || (c == '.' && i + 1 < text.size() && IsDigit(static_cast<unsigned char>(text[i + 1])))) {
                const std::size_t start = i;
                // Takes any run of digits and points, even "1.2.3"; whether that is a number is
                // settled later by NumberToken and the parser.
                while (i < text.size() && (IsDigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
                    ++i;
                // The exponent is taken only when a digit follows the e and its optional sign.
                // "2e+3" is read whole, whereas in "2e" the letter stays behind and the check
                // below refuses the text.
                if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
                    std::size_t j = i + 1;
                    if (j < text.size() && (text[j] == '+' || text[j] == '-'))
                        ++j;
                    if (j < text.size() && IsDigit(static_cast<unsigned char>(text[j]))) {
                        i = j;
                        while (i < text.size() && IsDigit(static_cast<unsigned char>(text[i])))
                            ++i;
                    }
                }
                // There is no implied multiplication: a number that runs straight into a word, as
                // in "2x", is an error.
                if (i < text.size() && IsWordStart(static_cast<unsigned char>(text[i]))) {
                    error = "Неверное число: \"" + std::string(text.substr(start, i - start + 1)) + "\"";
                    return false;
                }
                out.append(text.substr(start, i - start));
                tokens.push_back(NumberToken(text.substr(start, i - start)));
                continue;
            }
            if (IsWordStart(c)) {
                const std::size_t start = i;
                while (i < text.size() && IsWordByte(static_cast<unsigned char>(text[i])))
                    ++i;
                const std::string_view word = text.substr(start, i - start);
                std::size_t k = i;
                while (k < text.size() && (text[k] == ' ' || text[k] == '\t'))
                    ++k;
                // A function name counts as one only with an opening parenthesis after it, blanks
                // and tabs allowed between. Without it, "sin" is treated like any other unknown
                // word. Setting i to k drops those blanks from the output.
                if (IsFunctionName(word) && k < text.size() && text[k] == '(') {
                    out += ' ';
                    out.append(word);
                    i = k;
                    tokens.push_back(Token{Token::Function, 0, 0, FunctionOf(word)});
                    continue;
                }
                if (!declareOnUse) {
                    error = "Неизвестное имя: \"" + std::string(word) + "\"";
                    return false;
                }
                // A name used before it is declared gets the next free slot.
                auto known = std::find(newNames.begin(), newNames.end(), word);
                // For a new word `known` is the end, so the difference is newNames.size(), the
                // next free position. With 3 values present, "x+y+x" uses slots 3, 4 and 3. The
                // slot is computed before emplace_back, which may invalidate `known`.
                const std::size_t slot = values.size() + static_cast<std::size_t>(known - newNames.begin());
                if (known == newNames.end())
                    newNames.emplace_back(word);
                used.push_back(slot);
                out += ' ';
                out += SlotName(slot);
                out += ' ';
                tokens.push_back(Token{Token::Slot, 0, slot});
                continue;
            }
            // Checks the character first; the second switch makes tokens of what passed. Blanks
            // are copied to the output but give no token.
            switch (c) {
            case '(':
                // The parentheses of function calls count towards the limit too.
                if (++depth > kMaxNesting) {
                    error = "Слишком глубокая вложенность скобок";
                    return false;
                }
                break;
            case ')':
                // Refusing at once catches ")(" as well, whose count would be back at zero by the
                // end.
                if (--depth < 0) {
                    error = "Лишняя закрывающая скобка";
                    return false;
                }
                break;
            case '+': case '-': case '*': case '/': case '^': case ' ': case '\t':
            case '\r': case '\n':
                break;
            default:
                error = "Недопустимый символ в выражении: \"" +
                        std::string(text.substr(i, c >= 0x80 ? 2 : 1)) + "\"";
                return false;
            }
            switch (c) {
            case '(': tokens.push_back(Token{Token::Open}); break;
            case ')': tokens.push_back(Token{Token::Close}); break;
            case '+': case '-': case '*': case '/': case '^':
                tokens.push_back(Token{Token::Operator, 0, 0, nullptr, static_cast<char>(c)});
                break;
            default: break;   // blanks
            }
            out += static_cast<char>(c);
            ++i;
        }
        if (depth != 0) {
            error = "Не хватает закрывающей скобки";
            return false;
        }
        return true;
    }
};

ExpressionInterpreter::ExpressionInterpreter() : m_impl(std::make_unique<Impl>()) {}
ExpressionInterpreter::~ExpressionInterpreter() = default;

const std::string& ExpressionInterpreter::Expression() const { return m_impl->expression; }

// Works on local copies until the text is accepted, so a refusal leaves the expression, the
// program and the declared names as they were. `error` is written only on refusal.
bool ExpressionInterpreter::SetExpression(std::string_view text, std::string* error)
{
    std::string reason;
    auto fail = [&](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    if (text.size() > kMaxExpressionLength)
        return fail("Выражение длиннее " + std::to_string(kMaxExpressionLength) + " байт");
    if (text.find('\0') != std::string_view::npos)
        return fail("Недопустимый символ в выражении");

    std::string translated;
    std::vector<std::string> newNames;
    std::vector<std::size_t> used;
    std::vector<Token> tokens;
    if (!m_impl->Translate(text, translated, newNames, used, tokens, reason))
        return fail(std::move(reason));

    // Slots for new names exist while the text is compiled and stay only when it is accepted.
    Impl& impl = *m_impl;
    // Translate numbered the new names from values.size() upwards, so nothing may be added to
    // `values` between that call and this line.
    const std::size_t base = impl.values.size();
    impl.values.resize(base + newNames.size(), kNaN);
    // A variable that occurs several times is listed once, so it is bound once below and gets a
    // single test value in Compiled().
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::unique_ptr<mu::Parser> parser;
    try {
        // A blank text is accepted but gets no parser, which Evaluate() answers with NaN.
        if (translated.find_first_not_of(" \t\r\n") != std::string::npos) {
            parser = std::make_unique<mu::Parser>();
            // Empties the parser's own tables so that the functions it knows are those of
            // kFunctions, with angles in degrees.
            parser->ClearFun();
            parser->ClearConst();
            parser->ClearPostfixOprt();
            for (const Function& f : kFunctions)
                parser->DefineFun(f.name, f.fn);
            // Binds the address, not the value: a later SetVariable is seen by the next Eval()
            // without parsing again.
            for (std::size_t slot : used)
                parser->DefineVar(SlotName(slot), &impl.values[slot]);
            parser->SetExpr(translated);
            (void)parser->Eval(); // Parses now, so that a broken text is refused here.
        }
    } catch (const mu::Parser::exception_type& e) {
        // Takes back the slots added above. Their names are not entered yet, so no map entry
        // points at them; the local parser bound to them is destroyed on return.
        impl.values.resize(base);
        return fail("Синтаксически неверное выражение: " + e.GetMsg());
    }
    // Entered only after the parser accepted the text. The order of newNames matches the slots
    // Translate gave out: base + k belongs to name k.
    for (std::size_t k = 0; k < newNames.size(); ++k)
        impl.Name(newNames[k], base + k);
    impl.program.clear();
    if (parser)
        impl.program = impl.Compiled(tokens, *parser, used);
    impl.stack.assign(impl.program.size(), 0.0);
    impl.parser = std::move(parser);
    impl.expression.assign(text);
    return true;
}

// An empty result means that the parser does the evaluating. The values are changed during the
// comparison and restored before returning.
std::vector<Step> ExpressionInterpreter::Impl::Compiled(const std::vector<Token>& tokens,
                                                        mu::Parser& parser,
                                                        const std::vector<std::size_t>& used)
{
    Impl& impl = *this;
    std::vector<Step> program;
    if (!Compiler(tokens).Compile(program))
        return {};
    // Replaces slot numbers by addresses, so Run() reads a variable without indexing the deque.
    for (Step& step : program)
        if (step.kind == Step::Var)
            step.var = &impl.values[step.slot];
    // The program must agree with muparser: compared on the current values and on a few sets
    // of others (then restored), it is dropped at the first difference.
    std::vector<double> saved;
    for (std::size_t slot : used)
        saved.push_back(impl.values[slot]);
    std::vector<double> stack(program.size());
    bool same = true;
    // Probe 0 uses the current values, which may all be NaN and then prove little. The others give
    // each variable its own value: with two variables probe 1 sets 0.37 and 0.48, probe 2 sets
    // -1.9 and -1.79. Distinct values reveal swapped operands, negative ones reveal misplaced
    // signs.
    for (int probe = 0; probe < 4 && same; ++probe) {
        if (probe > 0)
            for (std::size_t k = 0; k < used.size(); ++k)
                impl.values[used[k]] = (probe == 1 ? 0.37 : probe == 2 ? -1.9 : 7.3) + 0.11 * double(k);
        same = SameValue(Run(program, stack.data()), parser.Eval());
    }
    // Runs after a mismatch too, so the caller's variables come through unchanged either way.
    for (std::size_t k = 0; k < used.size(); ++k)
        impl.values[used[k]] = saved[k];
    return same ? program : std::vector<Step>{};
}

void ExpressionInterpreter::SetDeclareOnUse(bool declare)
{
    m_impl->declareOnUse = declare;
}

bool ExpressionInterpreter::DeclaresOnUse() const
{
    return m_impl->declareOnUse;
}

bool ExpressionInterpreter::DeclareVariable(std::string_view name)
{
    // The cast matters where char is signed: the bytes of a Cyrillic letter would be negative
    // there and pass for control characters.
    if (name.empty() || std::any_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20;
        }))
        return false;
    m_impl->Declare(name);
    return true;
}

bool ExpressionInterpreter::IsDeclared(std::string_view name) const
{
    return m_impl->slots.find(name) != m_impl->slots.end();
}

bool ExpressionInterpreter::SetVariable(std::string_view name, double value)
{
    Impl& impl = *m_impl;
    // Entries are found by comparing names one after another, which suits a handful of short
    // names. A hit writes straight to the stored address.
    for (const Impl::Recent& r : impl.recent) {
        if (SameName(r.name, name)) {
            *r.value = value;
            return true;
        }
    }
    auto it = impl.slots.find(name);
    if (it == impl.slots.end()) {
        if (!DeclareVariable(name))
            return false;
        it = impl.slots.find(name);
    }
    // The address may be kept in `recent` because values of accepted names are not removed or
    // moved. The ninth different name overwrites entry 0, the tenth entry 1.
    double* slot = &impl.values[it->second];
    *slot = value;
    if (impl.recent.size() < kRecentNames)
        impl.recent.push_back({std::string(name), slot});
    else
        impl.recent[impl.nextRecent++ % kRecentNames] = {std::string(name), slot};
    return true;
}

double* ExpressionInterpreter::Variable(std::string_view name)
{
    if (!DeclareVariable(name))
        return nullptr;
    return &m_impl->values[m_impl->slots.find(name)->second];
}

// A NaN result is not an error by itself: `error` is written only when the parser throws, so a
// caller must clear it beforehand to tell the cases apart.
double ExpressionInterpreter::Evaluate(std::string* error)
{
    if (!m_impl->program.empty())
        return Run(m_impl->program, m_impl->stack.data());
    // No expression yet, or a blank one: NaN without a reason.
    if (!m_impl->parser)
        return kNaN;
    try {
        return m_impl->parser->Eval();
    } catch (const mu::Parser::exception_type& e) {
        if (error)
            *error = e.GetMsg();
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
    }
    return kNaN;
}

// ---------------------------------------------------------------- Automation class

namespace {

// Each override passes its arguments on unchanged together with the matching method pointer. A
// method added to IInterpreter needs its override here and its entry in info().
class InterpreterProxy final : public TypedProxy<IInterpreter> {
public:
    using TypedProxy::TypedProxy;
    HRESULT SetExpression(const std::string& e) override { return forward(&IInterpreter::SetExpression, e); }
    HRESULT DeclareVariable(const std::string& n) override { return forward(&IInterpreter::DeclareVariable, n); }
    HRESULT SetVariable(const std::string& n, double v) override { return forward(&IInterpreter::SetVariable, n, v); }
    HRESULT Evaluate(double* r) override { return forward(&IInterpreter::Evaluate, r); }
    HRESULT SetDeclareOnUse(VARIANT_BOOL d) override { return forward(&IInterpreter::SetDeclareOnUse, d); }
};

// Owns one engine, so variables and expressions are not shared between objects. Engine refusals
// become error results that carry the text and the program's class name as source.
class TInterpreter final : public DispatchObject<IInterpreter> {
public:
    TInterpreter() { setErrorSource(kInterpreterProgId); }

    HRESULT SetExpression(const std::string& Expression) override
    {
        std::string reason;
        if (m_engine.SetExpression(Expression, &reason))
            return S_OK;
        return ReportError(DISP_E_EXCEPTION, IInterpreter::iid, kInterpreterProgId, reason);
    }
    HRESULT DeclareVariable(const std::string& Name) override
    {
        if (m_engine.DeclareVariable(Name))
            return S_OK;
        return ReportError(E_INVALIDARG, IInterpreter::iid, kInterpreterProgId,
                           "Недопустимое имя переменной");
    }
    HRESULT SetVariable(const std::string& Name, double Value) override
    {
        // Callers set the same few names for every value: those are found without a lookup.
        for (const Recent& r : m_recent) {
            if (SameName(r.name, Name)) {
                *r.value = Value;
                return S_OK;
            }
        }
        // Declares the name when needed and gives null for an empty name or one with control
        // characters. The address stays good as long as m_engine, so m_recent may hold it and skip
        // the engine on later calls.
        double* value = m_engine.Variable(Name);
        if (!value)
            return ReportError(E_INVALIDARG, IInterpreter::iid, kInterpreterProgId,
                               "Недопустимое имя переменной");
        *value = Value;
        if (m_recent.size() < kRecentNames)
            m_recent.push_back({Name, value});
        else
            m_recent[m_nextRecent++ % kRecentNames] = {Name, value};
        return S_OK;
    }
    HRESULT Evaluate(double* Result) override
    {
        if (!Result)
            return E_POINTER;
        std::string reason;
        *Result = m_engine.Evaluate(&reason);
        // The reason decides, not the value: a NaN from unset variables or a blank expression is
        // returned with S_OK.
        if (reason.empty())
            return S_OK;
        return ReportError(DISP_E_EXCEPTION, IInterpreter::iid, kInterpreterProgId, reason);
    }
    HRESULT SetDeclareOnUse(VARIANT_BOOL Declare) override
    {
        // Whatever is not VARIANT_FALSE counts as true, so a caller passing 1 is understood as
        // well.
        m_engine.SetDeclareOnUse(Declare != VARIANT_FALSE);
        return S_OK;
    }

private:
    struct Recent {
        std::string name;
        double* value;
    };
    ExpressionInterpreter m_engine;
    std::vector<Recent> m_recent;
    std::size_t m_nextRecent = 0;
};

} // namespace

const InterfaceInfo& IInterpreter::info()
{
    // Built on the first call and kept for the process. The numbers are the ids by which
    // automation callers address the methods, so existing ones must keep their meaning.
    static const InterfaceInfo& i = InterfaceBuilder<IInterpreter>("IInterpreter")
                                        .method(1, "SetExpression", &IInterpreter::SetExpression)
                                        .method(2, "DeclareVariable", &IInterpreter::DeclareVariable)
                                        .method(3, "SetVariable", &IInterpreter::SetVariable)
                                        .method(4, "Evaluate", &IInterpreter::Evaluate)
                                        .method(5, "SetDeclareOnUse", &IInterpreter::SetDeclareOnUse)
                                        .proxy<InterpreterProxy>()
                                        .build();
    return i;
}

void RegisterInterpreterClass(ClassRegistry& registry)
{
    // The factory makes a new TInterpreter on each call, so every created object starts without
    // variables or an expression.
    registry.registerInProc(CLSID_Interpreter, kInterpreterProgId, [](Ptr<IUnknown>& object) {
        object = Ptr<IUnknown>(MakeObject<TInterpreter>()->unknown());
        return S_OK;
    });
}

} // namespace Platform
