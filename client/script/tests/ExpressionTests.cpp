/*
 * Exercises script expressions from source text to result: an expression is compiled into a
 * postfix program, optionally turned into bytes and back, then run on a value stack against a
 * table row, a scope of named variables and the objects found in them. The ScriptTest fixture
 * supplies the compile and evaluate helpers together with the row, scope, table catalog and user
 * functions they share. Most tests loop over a local table of texts and expected answers. Runtime
 * errors do not leave the evaluator as exceptions; they show up in the recent log, so tests that
 * look there clear it first to keep earlier lines out. Ship, near the end, is a script object for
 * testing member paths, method calls and indexing.
 */
#include <map>
#include <thread>

#include "ScriptFixture.h"
#include "client/foundation/StringIds.h"
#include "client/script/PostfixProcException.h"
#include "client/script/TableCatalog.h"

namespace {

// The program as text: numbers, "quoted" strings, names, operators by their
// text ("neg" for unary minus), {cell} references, $code system variables
// and name/count calls.
std::string Postfix(const S_COMPILEDEXPRESSION& e) {
    // Built once, on the first call. The two codes added after the loop replace any vocabulary
    // entry with the same code, so they print under these names.
    static const std::map<uint16_t, std::string> ops = [] {
        std::map<uint16_t, std::string> m;
        for (const auto& op : ScriptVocabulary::kOperators) m[op.code] = Narrow(op.text);
        m[OP_NEGATE] = "neg";
        m[OP_CALLMARK] = "mark";
        return m;
    }();
    std::string out;
    for (const S_VARIABLE& t : e.m_program) {
        if (!out.empty()) out += ' ';
        switch (t.Kind()) {
            case VK_NUMBER:
                out += Narrow(ScriptNumber::Format(t.Number()));
                break;
            case VK_STRING:
                out += "\"" + Narrow(t.Text()) + "\"";
                break;
            case VK_NAME:
                out += Narrow(t.Text());
                break;
            case VK_OPERATOR:
                // at() throws for a code missing from the map, so an operator without a printable
                // name fails the test instead of printing nothing.
                out += ops.at(t.Code());
                break;
            case VK_COLUMN:
                // The number is the cell index the catalog gave at compile time. A column name the
                // catalog does not know prints as {-1}.
                out += "{" + std::to_string(t.Argument()) + "}";
                break;
            case VK_SYSVAR:
                out += "$" + std::to_string(t.Argument());
                break;
            case VK_CALL:
                out += Narrow(ScriptVocabulary::FunctionName(t.Code())) + "/" + std::to_string(t.Argument());
                break;
            case VK_MEMBERPATH: {
                out += Narrow(t.Text());
                for (const auto& e2 : t.GetElements()) out += "." + Narrow(e2);
                break;
            }
            default:
                out += "?";
                break;
        }
    }
    return out;
}

TEST_F(ScriptTest, CompilesToPostfix) {
    // Multiplication binds tighter than addition, & tighter than ==, and ':' looser than +. A
    // minus is unary at the start and after an operator, comma or opening bracket, so 2*-3 ends in
    // neg *, while "a -1" subtracts. a[2] becomes a call of expand with the name as text, and a
    // method call puts its arguments before the lower-cased path. Unbalanced text still compiles:
    // a surplus ')' is dropped, an unclosed '(' stays in the program as a token.
    struct Case {
        const char16_t* text;
        const char* postfix;
    } cases[] = {
        {u"2+3*4", "2 3 4 * +"},
        {u"2*3+4", "2 3 * 4 +"},
        {u"1-2-3", "1 2 - 3 -"},
        {u"a & b == c", "a b & c =="},
        {u"1:2+3", "1 2 3 + :"},
        {u"-x", "x neg"},
        {u"2*-3", "2 3 neg *"},
        {u"a -1", "a 1 -"},
        {u"left(\"ab\",-2)", "\"ab\" 2 neg left/2"},
        {u"if(len(\"a\"),-1,1)", "\"a\" len/1 1 neg 1 if/3"},
        {u"a[-1]", "\"a\" 1 neg expand/2"},
        {u"x1", "x1"},
        {u"12abc", "12abc"},
        {u"1e3", "1000"},
        {u"007", "7"},
        {u"Turn", "$2"},
        {u"Abc", "Abc"},
        {u"obj.Foo(1)", "1 \"obj.foo\" method/0"},
        {u"a[2]", "\"a\" 2 expand/2"},
        {u"left(\"ab\",2)", "\"ab\" 2 left/2"},
        {u"\"a\\\"b\"", "\"a\"b\""},
        {u"\"a b\"", "\"a b\""},
        {u"\"c:\\\\x\"", "\"c:\\x\""},
        {u"\"abc", "abc \""},
        {u"{Arm}>4*{Count}", "{0} 4 {1} * >"},
        {u"{Nope}", "{-1}"},
        {u"{MaxSpeed}==0 && ({Mass}>2", "{-1} 0 == {-1} 2 > ( &&"},
        {u"2+!!0", "2 0 ! ! +"},
        {u"!-1", "1 neg !"},
        {u"1&!0", "1 0 ! &"},
        {u"- -3", "3 neg neg"},
        {u"-2*3", "2 neg 3 *"},
        {u"1\r\n+2", "1 2 +"},
        {u"row.size", "row.size"},
        {u".size", ".size"},
        {u"getconsolewidth()", "getconsolewidth/0"},
        {u"twice(3)", "3 \"twice\" extfunc/1"},
        {u"(1+2))*3", "1 2 + 3 *"},
    };
    for (const auto& c : cases) {
        S_COMPILEDEXPRESSION e = Compile(c.text);
        EXPECT_TRUE(e.IsCompiled()) << Narrow(c.text) << ": " << e.m_message.toStdString();
        EXPECT_EQ(Postfix(e), c.postfix) << Narrow(c.text);
    }
}

TEST_F(ScriptTest, CompileErrors) {
    // The expected messages below are built from these templates, so they are set before anything
    // is compiled; %s and %d take the offending text and the argument count.
    CStringTable::Set(STRID::ExprUnknownName, QStringLiteral("Unknown '%s' before '%s'"));
    CStringTable::Set(STRID::ExprArgCount, QStringLiteral("Needs %d arguments"));
    CStringTable::Set(STRID::SyntaxError, QStringLiteral("Misplaced comma or bracket"));
    // The unknown-name message quotes the text gathered so far and the character that stopped it.
    // In "a = 2" the space has already ended the name, so the first part is empty. A tab or a lone
    // line feed is refused here, although the carriage return and line feed pair in the postfix
    // cases is accepted.
    struct Case {
        const char16_t* text;
        const char* message;
    } cases[] = {
        {u"left(\"ab\")", "Needs 2 arguments"},      {u"left()", "Needs 2 arguments"},
        {u"len(1,2)", "Needs 1 arguments"},          {u"(1,2)", "Misplaced comma or bracket"},
        {u"1,2", "Misplaced comma or bracket"},      {u"[1]", "Misplaced comma or bracket"},
        {u"1\t2", "Unknown '1' before '\t'"},        {u"a = 2", "Unknown '' before '='"},
        {u"a\n", "Unknown 'a' before '\n'"},         {u"nosuch(1)", "Unknown 'nosuch' before '('"},
        {u"proc2(1)", "Unknown 'proc2' before '('"},
    };
    for (const auto& c : cases) {
        S_COMPILEDEXPRESSION e = Compile(c.text);
        EXPECT_FALSE(e.IsCompiled()) << Narrow(c.text);
        EXPECT_EQ(e.m_message.toStdString(), c.message) << Narrow(c.text);
    }
    // A literal too long for the byte form of a program is refused.
    S_COMPILEDEXPRESSION longText = Compile(u"\"" + std::u16string(40000, u'x') + u"\"");
    // 40000 UTF-16 units take 80000 bytes, more than the 65535 that the two-byte length at the
    // start of a record can hold.
    EXPECT_FALSE(longText.IsCompiled());
}

TEST_F(ScriptTest, CompileResultAndMessageSink) {
    S_COMPILEDEXPRESSION e;
    // A missing operand is not a compile error: "1+" compiles, and the gap is only found when the
    // program runs.
    EXPECT_EQ(e.SetExpression(&tables, u"1+", kTable, true), 1);
    EXPECT_EQ(e.SetExpression(&tables, u"(1,2)", kTable, true), 0);
    // A later success keeps the earlier message, as the record's owner decides when to clear it.
    EXPECT_EQ(e.SetExpression(&tables, u"1", kTable, true), 0);
    // The call just before returned 0 although the text compiled, because the message from "(1,2)"
    // is still held. IsCompiled, not that return value, tells whether the latest text compiled.
    EXPECT_TRUE(e.IsCompiled());

    QStringList shown;
    auto old = S_COMPILEDEXPRESSION::SetMessageSink([&](const QString& t) { shown << t; });
    S_COMPILEDEXPRESSION quiet;
    // With false as the last argument the error text goes to the sink and the record's own message
    // stays empty; with true, as above, the record keeps it.
    EXPECT_EQ(quiet.SetExpression(&tables, u"(1,2)", kTable, false), 0);
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(quiet.m_message.isEmpty());
    // The sink holds shown by reference, so the previous sink goes back before shown is destroyed.
    // A later compile error would otherwise write into a dead list.
    S_COMPILEDEXPRESSION::SetMessageSink(old);
}

TEST_F(ScriptTest, SpansMarkLiteralsCallsAndColumns) {
    S_COMPILEDEXPRESSION e = Compile(u"len(\"ab\")+{Arm}");
    // Spans come in text order and count characters from 0. The call covers just its name (0 to
    // 2), the literal leaves out its quotes (5 and 6), and the column includes its braces (10 to
    // 14).
    ASSERT_EQ(e.m_spans.size(), 3u);
    EXPECT_EQ(e.m_spans[0].start, 0);
    EXPECT_EQ(e.m_spans[0].length, 3);
    EXPECT_EQ(e.m_spans[0].kind, 1);
    EXPECT_EQ(e.m_spans[1].start, 5);
    EXPECT_EQ(e.m_spans[1].length, 2);
    EXPECT_EQ(e.m_spans[1].kind, 0);
    EXPECT_EQ(e.m_spans[2].start, 10);
    EXPECT_EQ(e.m_spans[2].length, 5);
    EXPECT_EQ(e.m_spans[2].kind, 2);
}

TEST_F(ScriptTest, ByteFormRoundTrips) {
    // One text that mixes many token kinds: a string with a non-ASCII letter, a fraction, a name,
    // a member path, a system variable, columns, a call and both unary and binary operators.
    S_COMPILEDEXPRESSION e = Compile(u"left(\"héllo\",2.5):x:obj.a.b:Turn+{Count}+.size-!1");
    std::vector<uint8_t> bytes = e.ToBytes();
    S_COMPILEDEXPRESSION back;
    ASSERT_TRUE(back.FromBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(Postfix(back), Postfix(e));
    // Comparing bytes as well catches what the printed form hides, since numbers are printed
    // rounded to two decimals.
    EXPECT_EQ(back.ToBytes(), bytes);

    // Record layout: length, kind, payload.
    S_COMPILEDEXPRESSION one = Compile(u"\"ab\"");
    // Two bytes of payload length come first, low byte first, then the kind in the next four, then
    // the payload. The length does not count the six header bytes, so two UTF-16 letters give 4.
    EXPECT_EQ(one.ToBytes(), (std::vector<uint8_t>{4, 0, 0, 0, 0, 0, 'a', 0, 'b', 0}));
    S_COMPILEDEXPRESSION path = Compile(u"o.m");
    // The 8 payload bytes are four 16-bit units: a 2, the member m, a line feed and the head name
    // o. The member comes before the name it is applied to.
    EXPECT_EQ(path.ToBytes(), (std::vector<uint8_t>{8, 0, 12, 0, 0, 0, 2, 0, 'm', 0, '\n', 0, 'o', 0}));
    S_COMPILEDEXPRESSION call = Compile(u"len(1)");
    std::vector<uint8_t> cb = call.ToBytes();
    // The number 1 takes 6 header bytes and 4 of payload; the call takes 6 and 6.
    ASSERT_EQ(cb.size(), 10u + 12u);
    // The call's payload is a two-byte function code, here 5, followed by the argument count 1 in
    // four bytes.
    EXPECT_EQ(std::vector<uint8_t>(cb.begin() + 10, cb.end()),
              (std::vector<uint8_t>{6, 0, 4, 0, 0, 0, 5, 0, 1, 0, 0, 0}));
    EXPECT_TRUE(S_COMPILEDEXPRESSION().ToBytes().empty());

    // Damaged bytes give an empty program, not a crash.
    for (size_t cut = 1; cut < bytes.size(); cut += 3) {
        S_COMPILEDEXPRESSION d;
        // A cut may fall exactly between two records, and what remains is then a valid shorter
        // program. So success is allowed here, and just a refusal has to leave the program empty.
        if (!d.FromBytes(bytes.data(), cut)) {
            EXPECT_TRUE(d.m_program.empty());
        }
    }
    // The length field agrees with the two payload bytes present, so this record is refused for
    // its content and not for being cut short.
    std::vector<uint8_t> bad = {2, 0, 1, 0, 0, 0, 0, 0};
    S_COMPILEDEXPRESSION d;
    EXPECT_FALSE(d.FromBytes(bad.data(), bad.size()));
}

// The remainder and bit operators work on 32-bit integers. A value out of range is held at the
// limit, so 1e30%7 is 2147483647%7 = 1, and 0/0 becomes 0. Negative numbers use two's complement:
// 2^-1 is -3. A remainder takes the sign of the left side, and a zero divisor leaves the left side
// as it is.
TEST_F(ScriptTest, EvaluatesOperators) {
    scope[u"x"] = S_VARIABLE(std::u16string(u"abc"));
    // A comparison is numeric only when both sides are numbers. 10<"9" compares the texts "10" and
    // "9" and is true, although 10 is not below 9. In arithmetic, text that is not a number counts
    // as 0, so "abc"+1 is 1, while ! and unary minus hand such text back unchanged.
    struct Case {
        const char16_t* text;
        // Numbers are compared as they print: whole ones without a fraction, others with two
        // decimals, so 7/2 reads 3.50.
        const char* value;
        // The kind is checked as well because a joined text that reads as a number turns into one:
        // 1:2 gives the number 12, not the string.
        int kind;
    } cases[] = {
        {u"1+2*3", "7", VK_NUMBER},
        {u"7%0", "7", VK_NUMBER},
        {u"-7%2", "-1", VK_NUMBER},
        {u"7/2", "3.50", VK_NUMBER},
        {u"5&3", "1", VK_NUMBER},
        {u"5^1", "4", VK_NUMBER},
        {u"5|2", "7", VK_NUMBER},
        {u"2<10", "1", VK_NUMBER},
        {u"\"2\"<\"10\"", "0", VK_NUMBER},
        {u"10<\"9\"", "1", VK_NUMBER},
        {u"\"abc\"==\"ABC\"", "0", VK_NUMBER},
        {u"\"a\":\"b\"", "ab", VK_STRING},
        {u"1:2", "12", VK_NUMBER},
        {u"!0", "1", VK_NUMBER},
        {u"!5", "0", VK_NUMBER},
        {u"!x", "abc", VK_STRING},
        {u"-x", "abc", VK_STRING},
        {u"2+!!0", "2", VK_NUMBER},
        {u"!-1", "0", VK_NUMBER},
        {u"1&!0", "1", VK_NUMBER},
        {u"2^-1", "-3", VK_NUMBER},
        {u"6&-2", "6", VK_NUMBER},
        {u"- -3", "3", VK_NUMBER},
        {u"1 && 0 || 1", "1", VK_NUMBER},
        {u"1 ^^ 1", "0", VK_NUMBER},
        {u"2>=2", "1", VK_NUMBER},
        {u"3<=2", "0", VK_NUMBER},
        {u"3!=2", "1", VK_NUMBER},
        {u"\"abc\"+1", "1", VK_NUMBER},
        {u"\"1.5556\"*1", "1.56", VK_NUMBER},
        {u"left(\"abcdef\",-1)", "abcdef", VK_STRING},
        {u"if(len(\"a\"),-1,1)", "-1", VK_NUMBER},
        {u"-2147483648%-1", "0", VK_NUMBER},
        {u"1e30%7", "1", VK_NUMBER},
        {u"(0/0)&1", "0", VK_NUMBER},
        {u"1/0>5", "1", VK_NUMBER},
        {u"{Arm}>4*{Count} && {Attack}>4.5*{WeaponsTech}", "1", VK_NUMBER},
        {u"{Name}:\"/\":{Owner}", "Earth/Zorg", VK_STRING},
        {u"{Attack}", "40.50", VK_NUMBER},
        {u"{Nope}", "0", VK_NUMBER},
        {u"sid", "9001", VK_NUMBER},
        {u"unknownvar+1", "1", VK_NUMBER},
        {u"row.size", "6", VK_NUMBER},
        {u"row.members", "size,is_selected,is_important,appendix", VK_ARRAY},
        {u"row.cell(5)", "Earth", VK_STRING},
        {u"expand(row,2)", "2", VK_NUMBER},
        {u"expand(item,6)", "Zorg", VK_STRING},
        // Indexing by name reads elements of the named value, which an object has none of.
        {u"row[2]", "0", VK_NUMBER},
        {u"gamename", "Sys(6,0,Zorg|1)", VK_STRING},
        {u"x.", "abc", VK_STRING},
    };
    for (const auto& c : cases) {
        S_VARIABLE v = Eval(c.text);
        EXPECT_EQ(v.Kind(), c.kind) << Narrow(c.text);
        EXPECT_EQ(Narrow(v.GetString()), c.value) << Narrow(c.text);
    }
    // Reading an unknown name adds it to the scope, where it counts as 0 in the sum.
    EXPECT_EQ(scope.count(u"unknownvar"), 1u);
    EXPECT_EQ(scope[u"x"].Text(), u"abc");  // operators never change a variable
    // Division by zero, an unknown column and an unknown variable all have defined answers, so
    // none of the cases may log an error.
    EXPECT_TRUE(RecentLogLines().isEmpty()) << RecentLogLines().join(QLatin1Char('|')).toStdString();
}

TEST_F(ScriptTest, ElementByNameFromAnUnclosedIndex) {
    scope[u"a"] = S_VARIABLE(VK_ARRAY);
    scope[u"a"].GetElements() = {u"p", u"q"};
    // An index left open at the end of the text still compiles and picks the element of the named
    // variable. Elements count from 1, so index 2 gives q.
    EXPECT_EQ(EvalText(u"a[2"), "q");
    EXPECT_EQ(EvalText(u"a[1]"), "p");
    S_COMPILEDEXPRESSION e = Compile(u"zz[1");
    VALUE_STACK st;
    EXPECT_EQ(e.Evaluate(st, &row, kTable, nullptr, &scope).GetString(), u"0");
    EXPECT_TRUE(LogHas(QStringLiteral("Runtime error: The variables name is invalid.")));
    ClearRecentLog();
    VALUE_STACK st2;
    S_COMPILEDEXPRESSION e2 = Compile(u"a[1");
    // The last argument is the scope. Without one there is nowhere to look the name up, which is a
    // different error from a name that holds no array.
    e2.Evaluate(st2, &row, kTable, nullptr, nullptr);
    EXPECT_TRUE(LogHas(QStringLiteral("Runtime error: Context is invalid.")));
}

TEST_F(ScriptTest, EntryPointsGiveEmptyAnswersAndLogErrors) {
    // These texts all compile and fail only when run. An unknown filter leaves its own name on the
    // stack, so in the last case + finds one operand instead of two.
    struct Case {
        const char16_t* text;
        const char* error;
    } cases[] = {
        {u"3+", "Stack is invalid or empty."},
        {u"-", "Stack is invalid or empty."},
        {u"!", "Stack is invalid or empty."},
        {u".size", "Internal error."},
        {u"row.nope", "Invalid members name."},
        {u"row.nope(1)", "Invalid methods name."},
        {u"x.go(1)", "Method's called to non-objects variable"},
        {u"empty[-1]", "Index out of range."},
        {u"filter(\"none\")+", "Stack is invalid or empty."},
    };
    scope[u"empty"] = S_VARIABLE(std::u16string());
    for (const auto& c : cases) {
        // The check below expects exactly one log line, so lines from the previous case have to go
        // first.
        ClearRecentLog();
        S_COMPILEDEXPRESSION e = Compile(c.text);
        ASSERT_TRUE(e.IsCompiled()) << Narrow(c.text);
        VALUE_STACK st;
        EXPECT_FALSE(e.IsTrue(st, &row, kTable, nullptr, &scope)) << Narrow(c.text);
        // The log is checked right after the first run, before the two further runs of the same
        // faulty program can add lines of their own.
        EXPECT_EQ(RecentLogLines().size(), 1) << Narrow(c.text);
        EXPECT_TRUE(LogHas(QStringLiteral("Runtime error: ") + QString::fromUtf8(c.error) + QStringLiteral("\r\n")))
            << Narrow(c.text) << " " << RecentLogLines().join(QLatin1Char('|')).toStdString();
        // Each entry point gets its own stack, so a value left behind by one failed run cannot
        // serve as an operand in the next.
        VALUE_STACK st2;
        EXPECT_EQ(e.EvaluateToString(st2, &row, kTable, nullptr, &scope), u"");
        VALUE_STACK st3;
        // After a runtime error Evaluate answers with the number 0, where EvaluateToString gives
        // an empty text and IsTrue gives false.
        S_VARIABLE v = e.Evaluate(st3, &row, kTable, nullptr, &scope);
        EXPECT_EQ(v.Kind(), VK_NUMBER);
        EXPECT_FLOAT_EQ(v.Number(), 0);
    }
}

TEST_F(ScriptTest, EntryPointsWithoutContextOrCompile) {
    S_COMPILEDEXPRESSION good = Compile(u"1");
    S_COMPILEDEXPRESSION bad = Compile(u"(1,2)");
    S_COMPILEDEXPRESSION empty = Compile(u"");
    VALUE_STACK st;
    EXPECT_FALSE(good.IsTrue(st, nullptr, kTable, nullptr, &scope));
    EXPECT_TRUE(bad.IsTrue(st, &row, kTable, nullptr, &scope));  // a filter that does not compile passes all
    EXPECT_FALSE(empty.IsTrue(st, &row, kTable, nullptr, &scope));
    // Without a row Evaluate gives a value of string kind, while an expression that did not
    // compile gives a number. Callers that look at the kind can tell the two apart.
    EXPECT_EQ(good.Evaluate(st, nullptr, kTable, nullptr, &scope).Kind(), VK_STRING);
    EXPECT_EQ(bad.Evaluate(st, &row, kTable, nullptr, &scope).Kind(), VK_NUMBER);
    EXPECT_EQ(bad.EvaluateToString(st, &row, kTable, nullptr, &scope), u"");
    // A string literal is judged by whether it is empty, not by its numeric value, so "0" is true.
    // The if function differs: it reads its condition as a number.
    EXPECT_TRUE(Compile(u"\"0\"").IsTrue(st, &row, kTable, nullptr, &scope));
    EXPECT_FALSE(Compile(u"\"\"").IsTrue(st, &row, kTable, nullptr, &scope));
    // Values below the top stay on the caller's stack.
    VALUE_STACK deep;
    deep.emplace_back(5.0f);
    EXPECT_TRUE(good.IsTrue(deep, &row, kTable, nullptr, &scope));
    EXPECT_EQ(deep.size(), 1u);
    // Without a scope names push nothing.
    VALUE_STACK st4;
    EXPECT_EQ(Compile(u"v").Evaluate(st4, &row, kTable, nullptr, nullptr).Kind(), VK_NUMBER);
}

TEST_F(ScriptTest, TextFunctions) {
    // Positions count from 1. mid pulls its start and count into range, so 0,0 gives the first
    // letter and a start of 9 in six letters gives the last. The third argument of find is which
    // occurrence to look for, not where to start: the second "bc" in "abcabc" is at 5, and there
    // is no third, so 0. len measures the printed form, which makes 2.5 four characters long
    // (2.50).
    struct Case {
        const char16_t* text;
        const char* value;
    } cases[] = {
        {u"left(\"abcdef\",2)", "ab"},
        {u"right(\"abcdef\",2)", "ef"},
        {u"left(\"abcdef\",10)", "abcdef"},
        {u"right(\"abcdef\",10)", "abcdef"},
        {u"right(\"abcdef\",-3)", "abcdef"},
        {u"mid(\"abcdef\",2,3)", "bcd"},
        {u"mid(\"abcdef\",0,0)", "a"},
        {u"mid(\"abcdef\",9,2)", "f"},
        {u"mid(\"\",2,2)", ""},
        {u"mid(\"abcdef\",-1e30,1e30)", "abcdef"},
        {u"len(2.5)", "4"},
        {u"len(\"abc\")", "3"},
        {u"find(\"abcabc\",\"bc\",2)", "5"},
        {u"find(\"abcabc\",\"bc\",3)", "0"},
        {u"find(\"abcabc\",\"bc\",0)", "0"},
        {u"find(\"abc\",\"\",2)", "2"},
        {u"find(\"abc\",\"\",9)", "0"},
        {u"str(\"ab\",3)", "ababab"},
        {u"str(\"ab\",0)", "0"},
        {u"str(\"ab\",-5)", "0"},
        {u"mkupr(\"abc\")", "ABC"},
        {u"mklwr(\"AbC\")", "abc"},
        {u"left(\"12ab\",2)+1", "13"},
        {u"left(12345,2)", "12"},
    };
    for (const auto& c : cases) EXPECT_EQ(EvalText(c.text), c.value) << Narrow(c.text);
    // A text result that reads as a number becomes one, as with the joining operator.
    EXPECT_EQ(Eval(u"left(\"12ab\",2)").Kind(), VK_NUMBER);
    EXPECT_EQ(Eval(u"str(\"ab\",0)").Kind(), VK_NUMBER);
    // A repeat count that would build an enormous text is an error, not an exhausted memory.
    S_COMPILEDEXPRESSION huge = Compile(u"str(\"abcdefgh\",1e9)");
    VALUE_STACK st;
    EXPECT_EQ(huge.EvaluateToString(st, &row, kTable, nullptr, &scope), u"");
    EXPECT_TRUE(LogHas(QStringLiteral("Text is too long.")));
    // Without a scope str leaves its string.
    VALUE_STACK st2;
    EXPECT_EQ(Compile(u"str(\"ab\",3)").EvaluateToString(st2, &row, kTable, nullptr, nullptr), u"ab");
}

TEST_F(ScriptTest, NumberFunctions) {
    // round takes halves away from zero; int cuts towards zero and stops at the 32-bit limit,
    // which as a float is 2147483648. The kill rows agree with (log4(a/b)+1)/2 held between 0 and
    // 1: for 2 and 1, log4(2) is 0.5, giving 0.75. choice goes by the sign of its first argument:
    // negative, zero or positive picks the first, second or third value. if reads "x" as 0 and
    // takes the last argument.
    struct Case {
        const char16_t* text;
        float value;
    } cases[] = {
        {u"round(2.5)", 3},
        {u"round(-2.5)", -3},
        {u"round(2.4)", 2},
        {u"int(-1.5)", -1},
        {u"int(1e20)", 2147483648.0f},
        {u"kill(4,1)", 1},
        {u"kill(1,1)", 0.5f},
        {u"kill(1,4)", 0},
        {u"kill(5,0)", 1},
        {u"kill(2,1)", 0.75f},
        {u"kill(100,1)", 1},
        {u"sign(-3)", -1},
        {u"sign(0)", 0},
        {u"sign(2)", 1},
        {u"abs(-2.5)", 2.5f},
        {u"sqrt(16)", 4},
        {u"pow(2,10)", 1024},
        {u"exp(0)", 1},
        {u"log(1)", 0},
        {u"log10(1000)", 3},
        {u"sin(0)", 0},
        {u"cos(0)", 1},
        {u"tan(0)", 0},
        {u"asin(1)", 1.5707964f},
        {u"acos(1)", 0},
        {u"atan(0)", 0},
        {u"sinh(0)", 0},
        {u"cosh(0)", 1},
        {u"tanh(0)", 0},
        {u"choice(-1,1,2,3)", 1},
        {u"choice(0,1,2,3)", 2},
        {u"choice(2,1,2,3)", 3},
        {u"if(0,1,2)", 2},
        {u"if(\"x\",1,2)", 2},
        {u"if(7,1,2)", 1},
    };
    for (const auto& c : cases) {
        S_VARIABLE v = Eval(c.text);
        // Text that is not a number counts as 0 in arithmetic, so the rows that expect 0 need this
        // check on the kind too.
        EXPECT_TRUE(v.IsNumber()) << Narrow(c.text);
        EXPECT_FLOAT_EQ(v.GetNumber(), c.value) << Narrow(c.text);
    }
    EXPECT_EQ(EvalText(u"choice(-1,\"a\",\"b\",\"c\")"), "a");
    EXPECT_EQ(EvalText(u"choice(0,\"a\",\"b\",\"c\")"), "b");
    EXPECT_EQ(EvalText(u"choice(2,\"a\",\"b\",\"c\")"), "c");
    EXPECT_EQ(EvalText(u"if(0,\"yes\",\"no\")"), "no");
}

TEST_F(ScriptTest, ContainerFunctions) {
    scope[u"arr"] = S_VARIABLE(VK_ARRAY);
    scope[u"arr"].GetElements() = {u"10", u"9", u"2"};
    EXPECT_EQ(EvalText(u"size(arr)"), "3");
    EXPECT_EQ(EvalText(u"size(\"abcd\")"), "4");
    // Sorting works on the value handed over: a copy of a local variable.
    EXPECT_EQ(EvalText(u"sort(arr)"), "10,2,9");
    EXPECT_EQ(EvalText(u"sortd(arr)"), "9,2,10");
    EXPECT_EQ(scope[u"arr"].GetElements()[0], u"10");
    // A reference to a shared variable sorts that variable.
    S_VARIABLE shared(VK_ARRAY);
    shared.GetElements() = {u"b", u"a"};
    scope[u"sh"].SetReference(&shared);
    Eval(u"sort(sh)");
    EXPECT_EQ(shared.GetElements()[0], u"a");

    // A text argument names a variable to look up. The array is still in its original order 10, 9,
    // 2, so element 2 is 9 and index -1 gives the last one.
    EXPECT_EQ(EvalText(u"expand(\"arr\",2)"), "9");
    EXPECT_EQ(EvalText(u"arr[-1]"), "2");
    // Cells of a row also count from 1 here: 5 reads the cell stored at index 4.
    EXPECT_EQ(EvalText(u"expand(row,5)"), "Earth");
    EXPECT_EQ(EvalText(u"expand(\"row.x\",1)"), "0");
    EXPECT_TRUE(LogHas(QStringLiteral("Runtime error: Invalid members name.")));
    ClearRecentLog();
    // expand needs two values.
    S_COMPILEDEXPRESSION e = Compile(u"expand(1,2)");
    // The compiler refuses a call with too few arguments, so the first operand is cut from the
    // finished program by hand. expand then finds one value where it needs two.
    e.m_program.erase(e.m_program.begin());
    VALUE_STACK st;
    e.Evaluate(st, &row, kTable, nullptr, &scope);
    EXPECT_TRUE(LogHas(QStringLiteral("Runtime error: Internal error.")));
}

TEST_F(ScriptTest, GameFunctionsCallTheDocumentWithTheCurrentKey) {
    // The answers spell out the call that was received: the method, the current key 6,0,Zorg, then
    // the arguments in the order they were written. A lost key or swapped arguments would
    // therefore show in the text. currentplanet is the one call here that comes with an empty key.
    struct Case {
        const char16_t* text;
        const char* value;
    } cases[] = {
        {u"range(\"A\",\"B\")", "GetRange(6,0,Zorg|A|B)"},
        {u"getplanet(\"Earth\",\"pop\")", "GetPlanet(6,0,Zorg|Earth|pop)"},
        {u"currentplanet(\"pop\")", "GetCurrentPlanet(|pop)"},
        {u"getrace(\"Zorg\",\"votes\")", "GetRace(6,0,Zorg|Zorg|votes)"},
        {u"getshiptype(\"Zorg\",\"Drone\",\"mass\")", "GetShipType(6,0,Zorg|Zorg|Drone|mass)"},
        {u"getgroup(12,\"speed\")", "GetGroup(6,0,Zorg|12|speed)"},
        {u"getscience(\"Zorg\",\"S1\",\"drive\")", "GetScience(6,0,Zorg|Zorg|S1|drive)"},
        {u"getracemass(\"Zorg\",\"Earth\")", "GetRaceMass(6,0,Zorg|Zorg|Earth)"},
        {u"getroute(\"Earth\",\"COL\",\"to\")", "GetRoute(6,0,Zorg|Earth|COL|to)"},
        {u"isfight(\"Earth\",1,\"Zorg\")", "IsFight(6,0,Zorg|Earth|1|Zorg)"},
        {u"ispresent(\"Earth\",1,\"Zorg\")", "IsPresent(6,0,Zorg|Earth|1|Zorg)"},
        {u"ispresentonplanet(\"Earth\",\"Zorg\",\"Drone\")", "IsPresentOnPlanet(6,0,Zorg|Earth|Zorg|Drone)"},
        {u"getgroupscount(\"Zorg\")", "GetGroupsCount(6,0,Zorg|Zorg)"},
        {u"getmassprod(\"Earth\",3)", "GetMassProd(6,0,Zorg|Earth|3)"},
        {u"getbombing(\"Earth\")", "GetBombing(6,0,Zorg|Earth)"},
        {u"getcap(\"Earth\",2)", "GetCap(6,0,Zorg|Earth|2)"},
        {u"getcol(\"Earth\",2)", "GetCol(6,0,Zorg|Earth|2)"},
        {u"getracescolor(\"Zorg\")", "GetRacesColor(6,0,Zorg|Zorg)"},
        {u"getminspeed(\"Zorg\",\"Earth\")", "GetMinSpeed(6,0,Zorg|Zorg|Earth)"},
        {u"getmaxspeed(\"Zorg\",\"Earth\")", "GetMaxSpeed(6,0,Zorg|Zorg|Earth)"},
        {u"getpredominaterace(\"Earth\")", "GetPredominateRace(6,0,Zorg|Earth)"},
        {u"warstatefrombattles(\"Vox\")", "War(6,0,Zorg|Vox)"},
        {u"peacestatefrombattles(\"Vox\")", "Peace(6,0,Zorg|Vox)"},
        {u"isvalidcolor(\"red\")", "1"},
        {u"isvalidcolor(\"mauve\")", "0"},
        {u"getconsolewidth()", "80"},
        {u"getconsoleheight()+1", "26"},
        {u"getplanetinfo(1,2)", "2"},
        {u"drive_increment", "Sys(6,0,Zorg|23)"},
    };
    for (const auto& c : cases) EXPECT_EQ(EvalText(c.text), c.value) << Narrow(c.text);

    // Without "game" the first argument stays and the others go.
    scope.erase(u"game");
    scope.erase(u"console");
    EXPECT_EQ(EvalText(u"getplanet(\"Earth\",\"pop\")"), "Earth");
    // With no arguments to leave behind, a function without its object gives 0.
    EXPECT_EQ(EvalText(u"getconsolewidth()"), "0");
    EXPECT_EQ(EvalText(u"gamename"), "0");
}

TEST_F(ScriptTest, NamedFiltersAndTheirRecursion) {
    {
        // The lock covers just this block and is released before the filters are evaluated below.
        CObjectLock lock(&tables.filters);
        auto& set = tables.filters.Value()[kTable];
        set[QStringLiteral("strong")].SetExpression(&tables, u"{Arm}>4", kTable, true);
        set[QStringLiteral("self")].SetExpression(&tables, u"filter(\"self\")", kTable, true);
        // Each level calls the filter twice. If evaluation went on after the first depth error,
        // the work would double per level, reaching 2 to the power of the depth.
        set[QStringLiteral("pair")].SetExpression(&tables, u"filter(\"pair\"):filter(\"pair\")", kTable, true);
    }
    EXPECT_EQ(EvalText(u"filter(\"strong\")"), "1");
    // A filter name that is not in the catalog stays on the stack as the answer.
    EXPECT_EQ(EvalText(u"filter(\"missing\")"), "missing");
    ClearRecentLog();
    EXPECT_EQ(EvalText(u"filter(\"self\")"), "0");
    EXPECT_TRUE(LogHas(QStringLiteral("Runtime error: Nesting of filters and functions is too deep.")));
    // The limit on log lines shows that the error ends the whole evaluation and is not reported
    // again at each level on the way out.
    EXPECT_LE(RecentLogLines().size(), 2);
    ClearRecentLog();
    EvalText(u"filter(\"pair\")");  // finishes at once instead of doubling at every level
    EXPECT_LE(RecentLogLines().size(), 2);
    // The guard is reset for the next evaluation.
    EXPECT_EQ(EvalText(u"filter(\"strong\")"), "1");
}

// Columns and filters come from the catalog an expression was compiled
// against, and a copy keeps reading that one: two catalogs with different
// column sets and filters for the same table answer apart, and an expression
// compiled without a catalog knows no column and no filter.
TEST_F(ScriptTest, ExpressionsReadTheCatalogTheyWereCompiledAgainst) {
    // Declared ahead of the expressions compiled against it, so it outlives them; they go on
    // reading columns and filters from it when they run.
    CTableCatalog other;
    {
        CTableHeader h;
        h.SetColumn(0, S_BUILTINCOLUMN{9103, 0, 0, 0, 0, 0, 40});  // "Attack" in cell 0
        other.SetHeader(kTable, h);
    }
    {
        CObjectLock lock(&tables.filters);
        tables.filters.Value()[kTable][QStringLiteral("f")].SetExpression(&tables, u"{Attack}", kTable, true);
    }
    {
        CObjectLock lock(&other.filters);
        other.filters.Value()[kTable][QStringLiteral("f")].SetExpression(&other, u"{Attack}", kTable, true);
    }
    struct Case {
        CTableCatalog* catalog;
        const char16_t* text;
        const char* answer;
    };
    // The same text reads the row's Attack cell, 40.50, through one catalog and cell 0, which
    // holds 10, through the other. With no catalog the column gives 0 and the filter call leaves
    // its own name, f.
    for (const Case& c : {Case{&tables, u"{Attack}", "40.50"}, Case{&other, u"{Attack}", "10"},
                          Case{&tables, u"filter(\"f\")", "40.50"}, Case{&other, u"filter(\"f\")", "10"},
                          Case{nullptr, u"{Attack}", "0"}, Case{nullptr, u"filter(\"f\")", "f"}}) {
        S_COMPILEDEXPRESSION compiled;
        compiled.SetExpression(c.catalog, c.text, kTable, true);
        ASSERT_TRUE(compiled.IsCompiled()) << Narrow(c.text);
        // Evaluating the copy and not the original proves that the link to the catalog is copied
        // too.
        const S_COMPILEDEXPRESSION copy = compiled;
        VALUE_STACK st;
        EXPECT_EQ(Narrow(copy.EvaluateToString(st, &row, kTable, nullptr, &scope)), c.answer)
            << Narrow(c.text) << (c.catalog == &other ? " (other catalog)" : "");
    }
}

TEST_F(ScriptTest, UserFunctions) {
    // The counter is static and shared by all tests that run the fake function, so it is reset
    // before counting.
    FakeUserFunctions::Function::calls = 0;
    EXPECT_EQ(EvalText(u"twice(21)"), "42");
    EXPECT_EQ(EvalText(u"twice(twice(2))+1"), "9");
    // One call for twice(21) and two for the nested text, where 2 becomes 4, then 8, and the added
    // 1 makes 9.
    EXPECT_EQ(FakeUserFunctions::Function::calls, 3);
    ClearRecentLog();
    EvalText(u"again(1)");
    EXPECT_TRUE(LogHas(QStringLiteral("Nesting of filters and functions is too deep.")));
    // A function removed after compiling is a runtime error.
    S_COMPILEDEXPRESSION e = Compile(u"twice(1)");
    user.removed = true;
    VALUE_STACK st;
    EXPECT_FALSE(e.IsTrue(st, &row, kTable, nullptr, &scope));
    EXPECT_TRUE(LogHas(QStringLiteral("Runtime error: Invalid functions name.")));
    // Brought back before the last check, so that the failed compile there is due to the missing
    // store alone.
    user.removed = false;
    // Without the store no user function compiles.
    SetUserFunctions(nullptr);
    EXPECT_FALSE(Compile(u"twice(1)").IsCompiled());
}

TEST_F(ScriptTest, MethodCallsOnObjects) {
    EXPECT_EQ(EvalText(u"row.cell(5)"), "Earth");
    EXPECT_EQ(EvalText(u"row.CELL(1)"), "10");
    // A leading "." takes the nearest object below it.
    S_COMPILEDEXPRESSION e = Compile(u".cell(5)");
    VALUE_STACK st;
    // The object is put on the stack by the caller, and the call takes it off again, which is why
    // the stack ends empty.
    st.emplace_back(static_cast<IBasicAccess*>(&row));
    S_VARIABLE v = e.Evaluate(st, &row, kTable, nullptr, &scope);
    EXPECT_EQ(v.GetString(), u"Earth");
    EXPECT_TRUE(st.empty());
    // Without a scope the call does nothing.
    VALUE_STACK st2;
    // The program pushes 5, then the path text, then makes the call. When the call does nothing,
    // the path is left on top and becomes the answer.
    EXPECT_EQ(Compile(u"row.cell(5)").EvaluateToString(st2, &row, kTable, nullptr, nullptr), u"row.cell");
}

TEST_F(ScriptTest, CompiledRecordCopiesProgramButNotMessage) {
    S_COMPILEDEXPRESSION a = Compile(u"(1,2)");
    a.m_userValue = 4;
    S_COMPILEDEXPRESSION b(a);
    EXPECT_EQ(b.m_text, a.m_text);
    EXPECT_EQ(b.m_compiled, 0);
    EXPECT_EQ(b.m_userValue, 4);
    // The misplaced comma left a message in the source record, so an empty one here shows that
    // copying skips it.
    EXPECT_TRUE(b.m_message.isEmpty());
    EXPECT_TRUE(b.m_spans.empty());
}

}  // namespace

namespace {

// A script object with a nested object, a container and a one-argument method.
class Ship : public IObjectsAccess {
public:
    // The child is borrowed, not owned, and must outlive this object. With no child, reading that
    // member is an error.
    explicit Ship(Ship* child = nullptr) : m_child(child) {}
    void GetMembers(S_VARIABLE& r) override {
        r = S_VARIABLE(VK_ARRAY);
        r.GetElements() = {u"child", u"mass"};
    }
    // A missing child throws just like an unknown name, so the evaluator reports both as an
    // invalid member.
    void GetMember(S_VARIABLE& r, const std::u16string& name) override {
        if (name == u"mass")
            r = S_VARIABLE(m_mass);
        else if (name == u"child" && m_child)
            r = S_VARIABLE(static_cast<IBasicAccess*>(m_child));
        else
            throw CPostfixProcException(ScriptErrors::kInvalidMember);
    }
    // A compiled method call does not carry its argument count, so the evaluator asks for it here
    // at run time to know how many values belong to the call.
    int GetMethodParamCount(const std::u16string& name) override {
        if (name == u"setmass") return 1;
        throw CPostfixProcException(ScriptErrors::kInvalidMethod);
    }
    void CallMethod(S_VARIABLE& r, const std::u16string& name, VARIABLE_LIST& args) override {
        if (name != u"setmass") throw CPostfixProcException(ScriptErrors::kInvalidMethod);
        // The result is taken before the assignment, so the caller gets the old mass, not the new
        // one.
        r = S_VARIABLE(m_mass);
        m_mass = args.at(0).GetNumber();
    }
    // Multiplying by 10 makes an item differ from its index, so a test can tell a real lookup from
    // an index merely left on the stack.
    void GetItem(S_VARIABLE& r, S_VARIABLE& index) override { r = S_VARIABLE(index.GetNumber() * 10); }
    bool IsContainer() override { return true; }
    float m_mass = 5;
    Ship* m_child;
};

TEST_F(ScriptTest, MemberPathsMethodsAndIndexesWalkObjects) {
    Ship inner;
    inner.m_mass = 7;
    Ship outer(&inner);
    scope[u"ship"] = S_VARIABLE(static_cast<IBasicAccess*>(&outer));
    EXPECT_EQ(EvalText(u"ship.mass"), "5");
    EXPECT_EQ(EvalText(u"ship.child.mass"), "7");
    EXPECT_EQ(EvalText(u"ship.child.members"), "child,mass");
    // The answer is the previous mass, 7; the new value shows in the object itself, as the scope
    // holds a pointer to it and not a copy.
    EXPECT_EQ(EvalText(u"ship.child.setmass(9)"), "7");
    EXPECT_FLOAT_EQ(inner.m_mass, 9);
    EXPECT_EQ(EvalText(u"expand(\"ship.child\",3)"), "30");
    EXPECT_EQ(EvalText(u"ship[4]"), "0");  // by name: an object has no elements
    EXPECT_EQ(EvalText(u"expand(ship,4)"), "40");
    // A path that begins with "." applies to the value before it.
    S_COMPILEDEXPRESSION path = Compile(u".mass");
    VALUE_STACK st;
    st.emplace_back(static_cast<IBasicAccess*>(&inner));
    // The mass is 9 because the setmass call above changed this same object.
    EXPECT_EQ(path.EvaluateToString(st, &row, kTable, nullptr, &scope), u"9");
    EXPECT_TRUE(st.empty());
    // A step that is not an object pushes nothing.
    EXPECT_EQ(EvalText(u"ship.mass.x"), "0");
    EXPECT_TRUE(RecentLogLines().isEmpty()) << RecentLogLines().join(QLatin1Char('|')).toStdString();
    ClearRecentLog();
    // The inner ship has no child, so its GetMember throws. Unlike a step on a plain number, this
    // ends in a logged error.
    EXPECT_EQ(EvalText(u"ship.child.child.mass"), "0");
    EXPECT_TRUE(LogHas(QStringLiteral("Runtime error: Invalid members name.")));
}

TEST_F(ScriptTest, ReadingColumnsNeverGrowsTheRow) {
    Eval(u"{Nope}+{Arm}");
    // The unknown column has index -1 and the row holds six cells; neither reading it nor a valid
    // cell may add one.
    EXPECT_EQ(row.m_cells.size(), 6u);
    CTableItem shortRow;
    // GetCell creates the cell it is asked for, so this row now has exactly one. Reading columns
    // has to work without that growth, or evaluating a filter would change the row.
    shortRow.GetCell(0).SetInt(1);
    S_COMPILEDEXPRESSION e = Compile(u"{Owner}:\"!\"");
    VALUE_STACK st;
    // Owner lies beyond the single cell, so it reads as 0 and the joined text is 0!.
    EXPECT_EQ(e.EvaluateToString(st, &shortRow, kTable, nullptr, &scope), u"0!");
    EXPECT_EQ(shortRow.m_cells.size(), 1u);
}

TEST_F(ScriptTest, OneCompiledFilterRunsOnSeveralThreadsAtOnce) {
    std::vector<CTableItem> rows(200);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].GetCell(0).SetInt(int(i));
        rows[i].GetCell(1).SetInt(2);
        rows[i].GetCell(4).SetText(i % 2 ? u"Mars" : u"Io");
    }
    // With Count at 2 the first condition is an index above 8. The second keeps Mars, with four
    // letters, and rejects Io, with two.
    const S_COMPILEDEXPRESSION e = Compile(u"{Arm}>4*{Count} && len({Name})>3");
    // Sized before the threads start, so each one writes just to its own element and the vector
    // does not move.
    std::vector<int> counts(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The compiled program and the rows are shared by the threads; what changes during a
            // run is kept on this stack, one for each thread.
            VALUE_STACK st;
            for (int round = 0; round < 50; ++round)
                for (auto& r : rows) counts[size_t(t)] += e.IsTrue(st, &r, kTable, nullptr, nullptr);
        });
    // Joining all threads first makes their counts complete before they are read.
    for (auto& th : threads) th.join();
    // Rows 9, 11, ... 199: odd rows with Arm above 8.
    for (int c : counts) EXPECT_EQ(c, 50 * 96);
}

}  // namespace
