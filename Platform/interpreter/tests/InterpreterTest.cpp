/*
 * Checks an expression evaluator from text to number: how it parses, what it computes, which texts
 * it refuses and what survives a refusal. The tests typically give an ExpressionInterpreter a text
 * with SetExpression and compare Evaluate with a value known beforehand. The accepted expression
 * and the variables stay in the interpreter between calls, so several tests change a variable and
 * evaluate again without setting the text again. The last test goes through a class registry and
 * an interface whose methods return status codes instead.
 */
#include "Platform/Interpreter.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

using Platform::ExpressionInterpreter;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct ValueCase {
    const char* expression;
    double expected;
};

class InterpreterValues : public ::testing::TestWithParam<ValueCase> {};

// Each row of the table gets a fresh interpreter with the same six variables, so the rows cannot
// influence one another. A new row may use these names with these values; another name would be
// declared on use and give NaN.
TEST_P(InterpreterValues, EvaluatesAsWritten)
{
    ExpressionInterpreter interp;
    interp.SetVariable("x", 3.0);
    interp.SetVariable("а.арг", 1.5e9);
    interp.SetVariable("б.арг", 1.2e9);
    interp.SetVariable("м12.Trace 1 (S21)", -20.0);
    interp.SetVariable("A", 5.0);
    interp.SetVariable("B", 2.0);
    const ValueCase& c = GetParam();
    std::string error;
    ASSERT_TRUE(interp.SetExpression(c.expression, &error)) << c.expression << ": " << error;
    const double v = interp.Evaluate(&error);
    EXPECT_TRUE(error.empty()) << error;
    // A tolerance scaled by an infinite value would be infinite too and separate nothing, so
    // infinities are compared exactly. Otherwise the tolerance is relative above 1 and absolute
    // below: 3e-10 for 300, but 1e-12 for 0.5.
    if (std::isinf(c.expected))
        EXPECT_EQ(v, c.expected) << c.expression;
    else
        EXPECT_NEAR(v, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << c.expression;
}

// Rows are chosen so that a wrong grouping gives another number. 2^3^2 groups from the right as
// 2^9 = 512, not 8^2 = 64; -2^2 negates after the power; 10/4/5 groups from the left as 0.5, not
// 12.5. In "м12.Trace 1 (S21)*2" the blank and brackets belong to the name, so the result is -20 *
// 2 = -40.
INSTANTIATE_TEST_SUITE_P(
    Table, InterpreterValues,
    ::testing::Values(
        // Precedence and grouping.
        ValueCase{"1+2*3", 7}, ValueCase{"(1+2)*3", 9}, ValueCase{"2^3^2", 512}, ValueCase{"-2^2", -4},
        ValueCase{"2*-3", -6}, ValueCase{"10/4/5", 0.5}, ValueCase{"1e6/1E3", 1000}, ValueCase{".5+1", 1.5},
        ValueCase{"x*2+1", 7}, ValueCase{"-x", -3}, ValueCase{"  x  *  x ", 9},
        // Functions; angles in degrees.
        ValueCase{"abs(-2.5)", 2.5}, ValueCase{"sqr(x)", 9}, ValueCase{"sqrt(16)", 4},
        ValueCase{"ln(1)", 0}, ValueCase{"log(1000)", 3}, ValueCase{"sin(30)", 0.5}, ValueCase{"cos(60)", 0.5},
        ValueCase{"tg(45)", 1}, ValueCase{"ctg(45)", 1}, ValueCase{"sin (90)", 1},
        // Names with dots, blanks, brackets and Cyrillic letters; the longest name wins.
        ValueCase{"abs(а.арг-б.арг)/10^6", 300}, ValueCase{"м12.Trace 1 (S21)*2", -40},
        ValueCase{"A-B", 3}, ValueCase{"abs(A-B)", 3},
        // IEEE arithmetic instead of errors.
        ValueCase{"1/0", kInf}, ValueCase{"-1/0", -kInf}));

// Undefined results are values here, not errors: the texts are accepted and Evaluate returns NaN.
// The check needs std::isnan because NaN compares unequal even to itself.
TEST(Interpreter, NanPropagatesAndZeroByZeroIsNan)
{
    ExpressionInterpreter interp;
    interp.SetVariable("x", std::nan(""));
    ASSERT_TRUE(interp.SetExpression("x*2+1"));
    EXPECT_TRUE(std::isnan(interp.Evaluate()));
    ASSERT_TRUE(interp.SetExpression("0/0"));
    EXPECT_TRUE(std::isnan(interp.Evaluate()));
    ASSERT_TRUE(interp.SetExpression("sqrt(-1)"));
    EXPECT_TRUE(std::isnan(interp.Evaluate()));
}

TEST(Interpreter, RejectedTextKeepsThePreviousExpression)
{
    const char* broken[] = {"1+", "(1+2", "1+2)", "2x", "x ? 1 : 2", "x = 5", "sin()", "1 2",
                            "a && b", "$", "*3"};
    for (const char* text : broken) {
        // A new interpreter for each text keeps one refusal from hiding the effect of another.
        ExpressionInterpreter interp;
        interp.SetVariable("x", 2.0);
        ASSERT_TRUE(interp.SetExpression("x+1"));
        std::string error;
        EXPECT_FALSE(interp.SetExpression(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(interp.Expression(), "x+1") << text;
        // With x = 2 the kept "x+1" gives 3. This also shows that "x = 5" assigned nothing on its
        // way to being refused.
        EXPECT_EQ(interp.Evaluate(), 3.0) << text;
    }
}

TEST(Interpreter, WholeTokensOnly)
{
    ExpressionInterpreter interp;
    interp.SetVariable("x", 2.0);
    interp.SetVariable("xx", 10.0);
    interp.SetVariable("а", 100.0);
    ASSERT_TRUE(interp.SetExpression("xx+x"));
    // The text reads as 10 + 2: the two letters of "xx" are one name, although "x" is declared as
    // well.
    EXPECT_EQ(interp.Evaluate(), 12.0);
    // "ab" is not "а" followed by "b": it is a name of its own, declared on use.
    ASSERT_TRUE(interp.SetExpression("аб+1"));
    EXPECT_TRUE(interp.IsDeclared("аб"));
    // A name declared on use has no value yet and reads as NaN, and NaN + 1 stays NaN.
    EXPECT_TRUE(std::isnan(interp.Evaluate()));
}

TEST(Interpreter, NamesUsedBeforeTheyAreDeclaredAreDeclaredOnFirstUse)
{
    ExpressionInterpreter interp;
    ASSERT_TRUE(interp.SetExpression("а.S21 - б.S21"));
    EXPECT_TRUE(interp.IsDeclared("а.S21"));
    EXPECT_TRUE(interp.IsDeclared("б.S21"));
    EXPECT_TRUE(std::isnan(interp.Evaluate()));
    interp.SetVariable("а.S21", -3.0);
    interp.SetVariable("б.S21", -5.0);
    // The expression reads the variables when it is evaluated, so values set after SetExpression
    // count: -3 - (-5) = 2.
    EXPECT_EQ(interp.Evaluate(), 2.0);
    // The same new name twice in one text is one variable.
    ASSERT_TRUE(interp.SetExpression("q*q"));
    interp.SetVariable("q", 4.0);
    // One assignment must reach both places. Were they two variables, the second would still be
    // NaN and so would the product.
    EXPECT_EQ(interp.Evaluate(), 16.0);
    // A refused text declares nothing.
    EXPECT_FALSE(interp.SetExpression("zz+"));
    // The name comes before the point where the text fails, so names may be declared only once the
    // whole text has been accepted.
    EXPECT_FALSE(interp.IsDeclared("zz"));
}

// With declaration on use turned off, only declared names and functions are words: anything
// else is refused with its name, declares nothing and leaves the previous expression in force.
TEST(Interpreter, WithoutDeclarationOnUseUnknownWordsAreRefused)
{
    ExpressionInterpreter interp;
    EXPECT_TRUE(interp.DeclaresOnUse());
    interp.SetDeclareOnUse(false);
    EXPECT_FALSE(interp.DeclaresOnUse());
    ASSERT_TRUE(interp.DeclareVariable("x"));
    ASSERT_TRUE(interp.SetExpression("abs(x)*2+sin (x)"));
    interp.SetVariable("x", -3.0);
    // With x = -3 this is 6 + sin(-3 degrees), about 5.948. The exact same double must come back
    // after each refusal below.
    const double before = interp.Evaluate();
    struct Case {
        const char* text;
        const char* word;
    };
    // The word reported can differ from the text. Letter case counts, so "X" and "Abs" are unknown
    // beside x and abs; a trailing blank is left out of the word, while a trailing dot stays in
    // it; and a function name without its brackets is refused like an unknown name.
    const Case cases[] = {{"X*2", "X"}, {"Abs", "Abs"}, {"fft", "fft"}, {"average ", "average"},
                          {"x+sin", "sin"}, {"x1", "x1"}, {"2*x.", "x."}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(interp.SetExpression(c.text, &error)) << c.text;
        // The search includes both quotes, so a message naming only "x" does not pass for "x1".
        EXPECT_NE(error.find(std::string("\"") + c.word + "\""), std::string::npos)
            << c.text << ": " << error;
        EXPECT_FALSE(interp.IsDeclared(c.word)) << c.text;
        EXPECT_EQ(interp.Evaluate(), before) << c.text;
    }
    // Turned on again, the same text declares its word.
    interp.SetDeclareOnUse(true);
    ASSERT_TRUE(interp.SetExpression("X*2"));
    EXPECT_TRUE(interp.IsDeclared("X"));
}

TEST(Interpreter, DeclaringKeepsValuesAndAddressesAcrossManyNames)
{
    ExpressionInterpreter interp;
    interp.SetVariable("x", 7.0);
    ASSERT_TRUE(interp.SetExpression("x"));
    // The expression is already set when these names arrive, so it must keep finding x however the
    // storage for variables grows.
    for (int n = 0; n < 5000; ++n)
        interp.DeclareVariable("v" + std::to_string(n));
    // Declaring an existing name again must not reset its value, which the next line expects to be
    // still 7.
    interp.DeclareVariable("x");
    EXPECT_EQ(interp.Evaluate(), 7.0);
    interp.SetVariable("x", 8.0);
    EXPECT_EQ(interp.Evaluate(), 8.0);
    // An empty name and a name with a line break are refused by the return value.
    EXPECT_FALSE(interp.DeclareVariable(""));
    EXPECT_FALSE(interp.SetVariable("a\nb", 1.0));
}

TEST(Interpreter, SettingManyNamesInTurnKeepsEachValue)
{
    ExpressionInterpreter interp;
    // Builds "0+v0*1+v1*2+v2*4..." up to v19*524288. Each variable has its own power of two, so
    // with values 0 and 1 each one sets its own bit of the sum, and the largest possible sum,
    // 1048575, is exact in a double.
    std::string sum = "0";
    for (int n = 0; n < 20; ++n)
        sum += "+v" + std::to_string(n) + "*" + std::to_string(1 << n);
    ASSERT_TRUE(interp.SetExpression(sum));
    for (int round = 0; round < 3; ++round) {
        double expected = 0;
        for (int n = 0; n < 20; ++n) {
            // Each bit flips from one round to the next, so a value left over from the previous
            // round changes the sum. Round 0 sets the odd n and gives 699050, round 1 sets the
            // even n and gives 349525.
            const int bit = (n + round) % 2;
            ASSERT_TRUE(interp.SetVariable("v" + std::to_string(n), bit));
            expected += bit * double(1 << n);
        }
        EXPECT_EQ(interp.Evaluate(), expected) << round;
    }
    // Names that share a beginning or a length are told apart.
    interp.SetVariable("ab", 1);
    interp.SetVariable("ac", 2);
    interp.SetVariable("a", 4);
    ASSERT_TRUE(interp.SetExpression("ab*100+ac*10+a"));
    // Each name fills its own decimal digit: 1*100 + 2*10 + 4.
    EXPECT_EQ(interp.Evaluate(), 124.0);
}

TEST(Interpreter, SignsPowersAndGroupingForManyValues)
{
    const double rad = 3.14159265358979323846 / 180.0;
    struct Case {
        const char* expression;
        double (*expected)(double x, double rad);
    };
    // Each text is paired with the same formula in C++, which serves as the reference. For x = 37,
    // "+x-+x*2" gives 37 - 74 = -37 and "-(x+1)^2/4" gives -1444/4 = -361. The lambdas capture
    // nothing, as they must to convert to plain function pointers; the degree factor is therefore
    // passed in.
    const Case cases[] = {
        {"x*2+sin(x)", [](double x, double r) { return x * 2 + std::sin(x * r); }},
        {"-x^2", [](double x, double) { return -(x * x); }},
        {"-(-x)", [](double x, double) { return x; }},
        {"+x-+x*2", [](double x, double) { return x - x * 2; }},
        {"2^-x", [](double x, double) { return std::pow(2.0, -x); }},
        {"x^2^0.5", [](double x, double) { return std::pow(x, std::pow(2.0, 0.5)); }},
        {"sin(-x)*-2", [](double x, double r) { return std::sin(-x * r) * -2; }},
        {"-(x+1)^2/4", [](double x, double) { return -((x + 1) * (x + 1)) / 4; }},
        {"((x))-x/x/2", [](double x, double) { return x - x / x / 2; }},
        {"abs(x)^0.5-sqrt(abs(x))", [](double x, double) { return std::pow(std::fabs(x), 0.5) - std::sqrt(std::fabs(x)); }},
        {"ln(abs(x)+1)*log(100)", [](double x, double) { return std::log(std::fabs(x) + 1) * 2; }},
        {"1-x-x-x", [](double x, double) { return 1 - x - x - x; }},
        {"x/0", [](double x, double) { return x / 0.0; }},
    };
    for (const Case& c : cases) {
        ExpressionInterpreter interp;
        ASSERT_TRUE(interp.SetExpression(c.expression)) << c.expression;
        // Zero and the negative values reach the special results: x/0 is NaN for 0 and an infinity
        // with the sign of x otherwise, and x^2^0.5 is NaN for -2.5, a negative base with a
        // fractional exponent.
        for (double x : {0.0, 1.0, -2.5, 37.0, 1e-3, -700.25}) {
            interp.SetVariable("x", x);
            const double expected = c.expected(x, rad);
            const double v = interp.Evaluate();
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(v)) << c.expression << " x=" << x;
            else if (std::isinf(expected))
                EXPECT_EQ(v, expected) << c.expression << " x=" << x;
            else
                EXPECT_NEAR(v, expected, 1e-12 * std::max(1.0, std::fabs(expected)))
                    << c.expression << " x=" << x;
        }
    }
}

TEST(Interpreter, LongExpressionsArePassedWhole)
{
    ExpressionInterpreter interp;
    std::string text = "1";
    for (int n = 0; n < 200; ++n)
        text += "+1";
    // The text has 401 characters. Cut after 99 it would still be a valid sum, of 50 ones, so only
    // the value 201 shows that nothing was lost.
    ASSERT_GT(text.size(), 99u);
    ASSERT_TRUE(interp.SetExpression(text));
    EXPECT_EQ(interp.Evaluate(), 201.0);
}

TEST(Interpreter, HostileTextsAreRefusedAndTheInterpreterGoesOn)
{
    ExpressionInterpreter interp;
    interp.SetVariable("x", 1.0);
    ASSERT_TRUE(interp.SetExpression("x+1"));
    std::string error;
    const std::string deep = std::string(10000, '(') + "1" + std::string(10000, ')');
    EXPECT_FALSE(interp.SetExpression(deep, &error));
    EXPECT_NE(error.find("вложенность"), std::string::npos) << error;
    std::string huge(1 << 20, '1');
    EXPECT_FALSE(interp.SetExpression(huge, &error));
    // The explicit length of 4 keeps the zero byte and what follows it; as a plain C string the
    // text would end after "x" and be accepted.
    EXPECT_FALSE(interp.SetExpression(std::string("x\0+1", 4), &error));
    std::string nested;
    for (int n = 0; n < 200; ++n)
        nested += "sin(";
    nested += "x" + std::string(200, ')');
    // 200 nested calls must still be accepted, so the limit on nesting lies above this and below
    // the 10000 brackets refused before.
    EXPECT_TRUE(interp.SetExpression(nested, &error)) << error;
    // Each sine in degrees multiplies a small argument by about 0.01745, so the value sinks to
    // zero, which is still finite.
    EXPECT_TRUE(std::isfinite(interp.Evaluate()));
    EXPECT_TRUE(interp.SetExpression("x+1"));
    EXPECT_EQ(interp.Evaluate(), 2.0);
}

TEST(Interpreter, DecimalCommaIsRefusedNotReadAsTwoExpressions)
{
    // A comma typed for a decimal point must not give the value after it ("x*1,5" is not 5).
    ExpressionInterpreter interp;
    interp.SetVariable("x", 2.0);
    ASSERT_TRUE(interp.SetExpression("x*2"));
    for (const char* text : {"1,5", "x*1,5", "sin(30,5)"}) {
        std::string error;
        EXPECT_FALSE(interp.SetExpression(text, &error)) << text << " gave " << interp.Evaluate();
        EXPECT_FALSE(error.empty()) << text;
    }
    // After three refusals the first expression is still in force, giving 2 * 2 = 4.
    EXPECT_EQ(interp.Expression(), "x*2");
    EXPECT_EQ(interp.Evaluate(), 4.0);
    // A declared name may still hold a comma.
    interp.SetVariable("а.Mag, dB", 3.0);
    // The comma and the blank are part of the declared name here, so this is 3 * 2.
    ASSERT_TRUE(interp.SetExpression("а.Mag, dB*2"));
    EXPECT_EQ(interp.Evaluate(), 6.0);
}

TEST(Interpreter, EmptyExpressionIsNan)
{
    ExpressionInterpreter interp;
    EXPECT_TRUE(std::isnan(interp.Evaluate()));
    // Blank text is accepted, unlike an incomplete one, and evaluates like an interpreter that was
    // never given an expression.
    ASSERT_TRUE(interp.SetExpression("  "));
    EXPECT_TRUE(std::isnan(interp.Evaluate()));
}

TEST(InterpreterClass, CreatedByProgIdAndUsedThroughItsInterface)
{
    using namespace Platform;
    ClassRegistry registry;
    Ptr<IInterpreter> interp;
    // The registry is local and starts without the class, so creation must fail until
    // RegisterInterpreterClass has run on it.
    EXPECT_TRUE(Failed(registry.createInstance(kInterpreterProgId, interp)));
    RegisterInterpreterClass(registry);
    ASSERT_TRUE(Succeeded(registry.createInstance(kInterpreterProgId, interp)));
    ASSERT_TRUE(interp);
    EXPECT_TRUE(Succeeded(interp->DeclareVariable("A")));
    EXPECT_TRUE(Succeeded(interp->DeclareVariable("B")));
    EXPECT_TRUE(Succeeded(interp->SetExpression("A-B")));
    EXPECT_TRUE(Succeeded(interp->SetVariable("A", 5)));
    EXPECT_TRUE(Succeeded(interp->SetVariable("B", 7)));
    double result = 0;
    EXPECT_TRUE(Succeeded(interp->Evaluate(&result)));
    EXPECT_EQ(result, -2.0);

    // Clearing first makes sure that the error information read below comes from the refused "A-".
    ClearErrorInfo();
    EXPECT_EQ(interp->SetExpression("A-"), DISP_E_EXCEPTION);
    ErrorInfo info;
    ASSERT_TRUE(GetErrorInfo(info));
    EXPECT_EQ(info.source, kInterpreterProgId);
    EXPECT_FALSE(info.description.empty());
    // The refused text left "A-B" in force, so 5 - 7 = -2 comes back again.
    EXPECT_TRUE(Succeeded(interp->Evaluate(&result)));
    EXPECT_EQ(result, -2.0);
    EXPECT_EQ(interp->Evaluate(nullptr), E_POINTER);

    // Late-bound use by name, as a script would.
    Ptr<IDispatch> disp;
    ASSERT_TRUE(Succeeded(registry.createInstance(CLSID_Interpreter, disp)));
    DISPID id = 0;
    // The lookup ignores letter case: the lower-case spelling finds SetExpression. The ids 1 and 5
    // are fixed by this test, so reordering the methods must not change them.
    ASSERT_TRUE(Succeeded(disp->GetIDsOfNames(Guid{}, "setexpression", &id)));
    EXPECT_EQ(id, 1);

    // Declaration on use, turned off through the interface.
    EXPECT_TRUE(Succeeded(interp->SetDeclareOnUse(VARIANT_FALSE)));
    // A is declared but C is not, so the same text is refused now and accepted once declaration on
    // use is back on.
    EXPECT_EQ(interp->SetExpression("A-C"), DISP_E_EXCEPTION);
    EXPECT_TRUE(Succeeded(interp->SetDeclareOnUse(VARIANT_TRUE)));
    EXPECT_TRUE(Succeeded(interp->SetExpression("A-C")));
    ASSERT_TRUE(Succeeded(disp->GetIDsOfNames(Guid{}, "SetDeclareOnUse", &id)));
    EXPECT_EQ(id, 5);
}

} // namespace
