<?xml version="1.0"?>
<program>
  <compoundstmt pos="1:1">
    <uses unit="unit1.vb">
      <program>
        <compoundstmt pos="1:1">
          <var pos="1:5">
            <ident text="u" pos="1:6"/>
          </var>
        </compoundstmt>
        <types>
          <decimal type="extended"/>
        </types>
      </program>
    </uses>
    <var pos="3:5">
      <ident text="i" pos="3:6"/>
    </var>
    <var pos="3:8">
      <ident text="j" pos="3:9"/>
      <type text="Integer" pos="3:20"/>
    </var>
    <var pos="3:22">
      <ident text="a" pos="3:23"/>
      <array pos="3:23">
        <dim pos="3:24">
          <expr pos="3:24" pos1="3:26">
            <number text="10" pos="3:26"/>
          </expr>
        </dim>
        <dim pos="3:28">
          <expr pos="3:28" pos1="3:29">
            <number text="2" pos="3:29"/>
          </expr>
        </dim>
      </array>
    </var>
    <var pos="3:32">
      <ident text="s" pos="3:33"/>
      <init pos="3:34">
        <expr pos="3:36" pos1="3:42">
          <string text="'a&#34;b'" pos="3:42"/>
        </expr>
      </init>
    </var>
    <procedure pos="4:1">
      <name text="Show" pos="4:9"/>
      <parameters pos="4:9">
        <varparams pos="4:10"/>
        <var pos="4:16">
          <ident text="Msg" pos="4:19"/>
        </var>
        <var pos="4:27">
          <ident text="Count" pos="4:32"/>
          <type text="Integer" pos="4:43"/>
        </var>
      </parameters>
      <compoundstmt pos="5:3">
        <assignstmt pos="5:3">
          <dsgn pos="5:3">
            <node text="Count" pos="5:8"/>
          </dsgn>
          <modificator text="+" pos="5:10"/>
          <expr pos="5:12" pos1="5:13">
            <number text="1" pos="5:13"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <exit pos="6:5"/>
    </procedure>
    <function pos="7:1">
      <name text="Twice" pos="7:15"/>
      <parameters pos="7:15">
        <var pos="7:16">
          <ident text="x" pos="7:17"/>
          <type text="Decimal" pos="7:28"/>
        </var>
      </parameters>
      <type text="Decimal" pos="7:40"/>
      <compoundstmt pos="8:3">
        <return pos="8:3">
          <expr pos="8:10" pos1="8:15">
            <dsgn pos="8:10">
              <node text="x" pos="8:11"/>
            </dsgn>
            <op text="*" pos="8:13"/>
            <number text="2" pos="8:15"/>
          </expr>
        </return>
      </compoundstmt>
      <exit pos="9:5"/>
    </function>
    <assignstmt pos="10:1">
      <dsgn pos="10:1">
        <node text="i" pos="10:2"/>
      </dsgn>
      <expr pos="10:5" pos1="10:41">
        <op text="unminus" pos="10:6"/>
        <number text="1" pos="10:7"/>
        <op text="+" pos="10:9"/>
        <number text="2" pos="10:11"/>
        <op text="*" pos="10:13"/>
        <op text="(" pos="10:15"/>
        <expr pos="10:15" pos1="10:20">
          <number text="3" pos="10:16"/>
          <op text="-" pos="10:18"/>
          <number text="4" pos="10:20"/>
        </expr>
        <op text=")" pos="10:21"/>
        <op text="div" pos="10:23"/>
        <number text="5" pos="10:25"/>
        <op text="mod" pos="10:29"/>
        <number text="6" pos="10:31"/>
        <op text="/" pos="10:33"/>
        <number text="7" pos="10:35"/>
        <op text="strcat" pos="10:37"/>
        <string text="'x'" pos="10:41"/>
      </expr>
    </assignstmt>
    <ifstmt pos="11:1">
      <expr pos="11:4" pos1="11:45">
        <dsgn pos="11:4">
          <node text="i" pos="11:5"/>
        </dsgn>
        <op text="&#62;=" pos="11:8"/>
        <number text="0" pos="11:10"/>
        <op text="and" pos="11:14"/>
        <op text="not" pos="11:18"/>
        <dsgn pos="11:19">
          <node text="i" pos="11:20"/>
        </dsgn>
        <op text="&#60;&#62;" pos="11:23"/>
        <number text="1" pos="11:25"/>
        <op text="or" pos="11:28"/>
        <dsgn pos="11:29">
          <node text="i" pos="11:30"/>
        </dsgn>
        <op text="&#60;=" pos="11:33"/>
        <number text="2" pos="11:35"/>
        <op text="xor" pos="11:39"/>
        <dsgn pos="11:40">
          <node text="i" pos="11:41"/>
        </dsgn>
        <op text="&#62;" pos="11:43"/>
        <number text="3" pos="11:45"/>
      </expr>
      <thenstmt pos="11:51">
        <callstmt pos="11:51">
          <dsgn pos="11:51">
            <node text="Show" pos="11:55"/>
            <expr pos="11:56" pos1="11:57">
              <dsgn pos="11:56">
                <node text="s" pos="11:57"/>
              </dsgn>
            </expr>
            <expr pos="11:59" pos1="11:60">
              <dsgn pos="11:59">
                <node text="i" pos="11:60"/>
              </dsgn>
            </expr>
          </dsgn>
        </callstmt>
      </thenstmt>
    </ifstmt>
    <ifstmt pos="12:1">
      <expr pos="12:4" pos1="12:9">
        <dsgn pos="12:4">
          <node text="i" pos="12:5"/>
        </dsgn>
        <op text="=" pos="12:7"/>
        <number text="1" pos="12:9"/>
      </expr>
      <thenstmt pos="13:3">
        <compoundstmt pos="13:3">
          <assignstmt pos="13:3">
            <dsgn pos="13:3">
              <node text="j" pos="13:4"/>
            </dsgn>
            <expr pos="13:7" pos1="13:8">
              <number text="1" pos="13:8"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </thenstmt>
      <elsestmt pos="14:1">
        <ifstmt pos="14:1">
          <expr pos="14:8" pos1="14:13">
            <dsgn pos="14:8">
              <node text="i" pos="14:9"/>
            </dsgn>
            <op text="=" pos="14:11"/>
            <number text="2" pos="14:13"/>
          </expr>
          <thenstmt pos="15:3">
            <compoundstmt pos="15:3">
              <assignstmt pos="15:3">
                <dsgn pos="15:3">
                  <node text="j" pos="15:4"/>
                </dsgn>
                <expr pos="15:7" pos1="15:8">
                  <number text="2" pos="15:8"/>
                </expr>
              </assignstmt>
            </compoundstmt>
          </thenstmt>
          <elsestmt pos="16:1">
            <compoundstmt pos="17:3">
              <assignstmt pos="17:3">
                <dsgn pos="17:3">
                  <node text="j" pos="17:4"/>
                </dsgn>
                <expr pos="17:7" pos1="17:8">
                  <number text="3" pos="17:8"/>
                </expr>
              </assignstmt>
            </compoundstmt>
          </elsestmt>
        </ifstmt>
      </elsestmt>
    </ifstmt>
    <casestmt pos="19:1">
      <expr pos="19:13" pos1="19:14">
        <dsgn pos="19:13">
          <node text="i" pos="19:14"/>
        </dsgn>
      </expr>
      <caseselector pos="20:3">
        <set pos="20:8">
          <expr pos="20:8" pos1="20:9">
            <number text="1" pos="20:9"/>
          </expr>
          <expr pos="20:11" pos1="20:12">
            <number text="2" pos="20:12"/>
          </expr>
        </set>
        <compoundstmt pos="20:14">
          <assignstmt pos="20:14">
            <dsgn pos="20:14">
              <node text="j" pos="20:15"/>
            </dsgn>
            <expr pos="20:18" pos1="20:19">
              <number text="1" pos="20:19"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </caseselector>
      <caseselector pos="21:3">
        <set pos="21:8">
          <expr pos="21:8" pos1="21:9">
            <number text="3" pos="21:9"/>
          </expr>
          <range text="." pos="21:11"/>
          <expr pos="21:11" pos1="21:12">
            <number text="5" pos="21:12"/>
          </expr>
        </set>
        <compoundstmt pos="21:13">
          <assignstmt pos="22:5">
            <dsgn pos="22:5">
              <node text="j" pos="22:6"/>
            </dsgn>
            <expr pos="22:9" pos1="22:10">
              <number text="2" pos="22:10"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </caseselector>
      <compoundstmt pos="23:13">
        <assignstmt pos="24:5">
          <dsgn pos="24:5">
            <node text="j" pos="24:6"/>
          </dsgn>
          <expr pos="24:9" pos1="24:10">
            <number text="3" pos="24:10"/>
          </expr>
        </assignstmt>
      </compoundstmt>
    </casestmt>
    <vbforstmt pos="26:1">
      <ident text="i" pos="26:6"/>
      <expr pos="26:9" pos1="26:10">
        <number text="0" pos="26:10"/>
      </expr>
      <expr pos="26:14" pos1="26:15">
        <number text="9" pos="26:15"/>
      </expr>
      <expr pos="26:21" pos1="26:22">
        <number text="2" pos="26:22"/>
      </expr>
      <compoundstmt pos="27:3">
        <assignstmt pos="27:3">
          <dsgn pos="27:3">
            <node text="a" pos="27:4"/>
            <node text="[" pos="27:5"/>
            <expr pos="27:5" pos1="27:6">
              <dsgn pos="27:5">
                <node text="i" pos="27:6"/>
              </dsgn>
            </expr>
            <expr pos="27:8" pos1="27:9">
              <number text="1" pos="27:9"/>
            </expr>
          </dsgn>
          <expr pos="27:13" pos1="27:14">
            <dsgn pos="27:13">
              <node text="i" pos="27:14"/>
            </dsgn>
          </expr>
        </assignstmt>
      </compoundstmt>
    </vbforstmt>
    <repeatstmt pos="29:1">
      <compoundstmt pos="29:3">
        <assignstmt pos="30:3">
          <dsgn pos="30:3">
            <node text="i" pos="30:4"/>
          </dsgn>
          <expr pos="30:7" pos1="30:12">
            <dsgn pos="30:7">
              <node text="i" pos="30:8"/>
            </dsgn>
            <op text="-" pos="30:10"/>
            <number text="1" pos="30:12"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <expr pos="31:12" pos1="31:17">
        <dsgn pos="31:12">
          <node text="i" pos="31:13"/>
        </dsgn>
        <op text="=" pos="31:15"/>
        <number text="0" pos="31:17"/>
      </expr>
    </repeatstmt>
    <repeatstmt pos="32:1">
      <compoundstmt pos="32:3">
        <assignstmt pos="33:3">
          <dsgn pos="33:3">
            <node text="i" pos="33:4"/>
          </dsgn>
          <expr pos="33:7" pos1="33:12">
            <dsgn pos="33:7">
              <node text="i" pos="33:8"/>
            </dsgn>
            <op text="+" pos="33:10"/>
            <number text="1" pos="33:12"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <expr pos="34:12" pos1="34:18">
        <dsgn pos="34:12">
          <node text="i" pos="34:13"/>
        </dsgn>
        <op text="&#60;" pos="34:15"/>
        <number text="10" pos="34:18"/>
      </expr>
      <inverse text="" pos="34:18"/>
    </repeatstmt>
    <whilestmt pos="35:1">
      <expr pos="35:7" pos1="35:12">
        <dsgn pos="35:7">
          <node text="i" pos="35:8"/>
        </dsgn>
        <op text="&#62;" pos="35:10"/>
        <number text="0" pos="35:12"/>
      </expr>
      <compoundstmt pos="35:12">
        <assignstmt pos="36:3">
          <dsgn pos="36:3">
            <node text="i" pos="36:4"/>
          </dsgn>
          <modificator text="-" pos="36:6"/>
          <expr pos="36:8" pos1="36:9">
            <number text="1" pos="36:9"/>
          </expr>
        </assignstmt>
      </compoundstmt>
    </whilestmt>
    <trystmt pos="38:1">
      <compoundstmt pos="38:4">
        <assignstmt pos="39:3">
          <dsgn pos="39:3">
            <node text="j" pos="39:4"/>
          </dsgn>
          <expr pos="39:7" pos1="39:18">
            <dsgn pos="39:7">
              <node text="Twice" pos="39:12"/>
              <expr pos="39:13" pos1="39:17">
                <number text="$1F" pos="39:17"/>
              </expr>
            </dsgn>
          </expr>
        </assignstmt>
      </compoundstmt>
      <exceptstmt pos="40:6">
        <compoundstmt pos="40:6">
          <assignstmt pos="41:3">
            <dsgn pos="41:3">
              <node text="j" pos="41:4"/>
            </dsgn>
            <expr pos="41:7" pos1="41:8">
              <number text="0" pos="41:8"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </exceptstmt>
    </trystmt>
    <trystmt pos="43:1">
      <compoundstmt pos="43:4">
        <assignstmt pos="44:3">
          <dsgn pos="44:3">
            <node text="i" pos="44:4"/>
          </dsgn>
          <expr pos="44:7" pos1="44:8">
            <number text="1" pos="44:8"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <finallystmt pos="45:8">
        <compoundstmt pos="45:8">
          <assignstmt pos="46:3">
            <dsgn pos="46:3">
              <node text="i" pos="46:4"/>
            </dsgn>
            <expr pos="46:7" pos1="46:8">
              <number text="2" pos="46:8"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </finallystmt>
    </trystmt>
    <with pos="48:1">
      <dsgn pos="48:6">
        <node text="Obj" pos="48:9"/>
      </dsgn>
      <compoundstmt pos="49:3">
        <assignstmt pos="49:3">
          <dsgn pos="49:3">
            <node text="Caption" pos="49:10"/>
          </dsgn>
          <expr pos="49:13" pos1="49:16">
            <string text="'x'" pos="49:16"/>
          </expr>
        </assignstmt>
      </compoundstmt>
    </with>
    <assignstmt pos="51:1">
      <assignstmt pos="51:5">
        <dsgn pos="51:5">
          <node text="o" pos="51:6"/>
        </dsgn>
        <expr pos="51:9" pos1="51:29">
          <new pos="51:9">
            <dsgn pos="51:13">
              <node text="TObject" pos="51:20"/>
              <expr pos="51:21" pos1="51:28">
                <dsgn pos="51:21">
                  <node text="Nothing" pos="51:28"/>
                </dsgn>
              </expr>
            </dsgn>
          </new>
        </expr>
      </assignstmt>
    </assignstmt>
    <delete pos="52:1">
      <dsgn pos="52:8">
        <node text="o" pos="52:9"/>
      </dsgn>
    </delete>
    <assignstmt pos="53:1">
      <dsgn pos="53:1">
        <node text="p" pos="53:2"/>
      </dsgn>
      <expr pos="53:5" pos1="53:19">
        <dsgn pos="53:5">
          <addr text="AddressOf" pos="53:14"/>
          <node text="Show" pos="53:19"/>
        </dsgn>
      </expr>
    </assignstmt>
    <assignstmt pos="54:1">
      <dsgn pos="54:1">
        <node text="i" pos="54:2"/>
      </dsgn>
      <expr pos="54:5" pos1="54:31">
        <dsgn pos="54:30">
          <node text="Get" pos="54:30"/>
          <expr pos="54:30">
            <string text="'qdzDBDataset1.&#34;AD_VALOR&#34;'" pos="54:30"/>
          </expr>
        </dsgn>
      </expr>
    </assignstmt>
    <callstmt pos="55:1">
      <dsgn pos="55:1">
        <node text="i" pos="55:2"/>
      </dsgn>
      <modificator text="+" pos="55:4"/>
    </callstmt>
    <callstmt pos="55:7">
      <dsgn pos="55:7">
        <node text="i" pos="55:8"/>
      </dsgn>
      <modificator text="-" pos="55:10"/>
    </callstmt>
    <assignstmt pos="55:13">
      <dsgn pos="55:13">
        <node text="i" pos="55:14"/>
      </dsgn>
      <modificator text="*" pos="55:16"/>
      <expr pos="55:18" pos1="55:19">
        <number text="2" pos="55:19"/>
      </expr>
    </assignstmt>
    <assignstmt pos="55:22">
      <dsgn pos="55:22">
        <node text="i" pos="55:23"/>
      </dsgn>
      <modificator text="/" pos="55:25"/>
      <expr pos="55:27" pos1="55:28">
        <number text="2" pos="55:28"/>
      </expr>
    </assignstmt>
    <exit pos="56:1"/>
    <break pos="57:1"/>
    <continue pos="58:1"/>
    <assignstmt pos="59:1">
      <dsgn pos="59:1">
        <node text="x" pos="59:2"/>
      </dsgn>
      <expr pos="59:5" pos1="59:6">
        <number text="1" pos="59:6"/>
      </expr>
    </assignstmt>
    <assignstmt pos="60:1">
      <dsgn pos="60:1">
        <node text="y" pos="60:2"/>
      </dsgn>
      <expr pos="60:5" pos1="61:4">
        <number text="1" pos="60:6"/>
        <op text="+" pos="60:8"/>
        <number text="2" pos="61:4"/>
      </expr>
    </assignstmt>
    <ifstmt pos="63:1">
      <expr pos="63:4" pos1="63:21">
        <dsgn pos="63:4">
          <node text="Sender" pos="63:10"/>
        </dsgn>
        <op text="is" pos="63:13"/>
        <dsgn pos="63:14">
          <node text="TButton" pos="63:21"/>
        </dsgn>
      </expr>
      <thenstmt pos="63:27">
        <return pos="63:27"/>
      </thenstmt>
    </ifstmt>
    <ifstmt pos="64:1">
      <expr pos="64:4" pos1="64:15">
        <dsgn pos="64:4">
          <node text="x" pos="64:5"/>
        </dsgn>
        <op text="in" pos="64:8"/>
        <set pos="64:10">
          <expr pos="64:10" pos1="64:11">
            <number text="1" pos="64:11"/>
          </expr>
          <expr pos="64:13" pos1="64:14">
            <number text="2" pos="64:14"/>
          </expr>
        </set>
      </expr>
      <thenstmt pos="64:21">
        <exit pos="64:21"/>
      </thenstmt>
    </ifstmt>
  </compoundstmt>
  <types>
    <decimal type="extended"/>
  </types>
</program>
