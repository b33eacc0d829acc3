<?xml version="1.0"?>
<program>
  <uses unit="unit1.cpp">
    <program>
      <var pos="1:1">
        <type text="int" pos="1:4"/>
        <ident text="u" pos="1:6"/>
      </var>
      <compoundstmt pos="2:1"/>
      <types>
        <int type="integer"/>
        <long type="integer"/>
        <void type="integer"/>
        <bool type="boolean"/>
        <float type="extended"/>
      </types>
    </program>
  </uses>
  <const pos="3:9">
    <ident text="Max" pos="3:12"/>
    <expr pos="3:13" pos1="3:15">
      <number text="10" pos="3:15"/>
    </expr>
  </const>
  <var pos="4:1">
    <type text="int" pos="4:4"/>
    <ident text="i" pos="4:6"/>
    <ident text="j" pos="4:9"/>
    <init pos="4:10">
      <expr pos="4:12" pos1="4:13">
        <number text="0" pos="4:13"/>
      </expr>
    </init>
    <ident text="a" pos="4:16"/>
    <array pos="4:16">
      <dim pos="4:17">
        <expr pos="4:17" pos1="4:19">
          <number text="10" pos="4:19"/>
        </expr>
      </dim>
      <dim pos="4:21">
        <expr pos="4:21" pos1="4:22">
          <number text="2" pos="4:22"/>
        </expr>
      </dim>
    </array>
  </var>
  <var pos="5:1">
    <type text="string" pos="5:7"/>
    <ident text="s" pos="5:9"/>
    <init pos="5:10">
      <expr pos="5:12" pos1="5:20">
        <string text="'a&#34;b&#10;'" pos="5:20"/>
      </expr>
    </init>
  </var>
  <function pos="6:1">
    <type text="void" pos="6:5"/>
    <name text="Show" pos="6:10"/>
    <parameters pos="6:10">
      <var pos="6:11">
        <type text="string" pos="6:17"/>
        <ident text="Msg" pos="6:21"/>
      </var>
      <var pos="6:23">
        <type text="int" pos="6:26"/>
        <varparam text="&#38;" pos="6:28"/>
        <ident text="Count" pos="6:33"/>
      </var>
    </parameters>
    <compoundstmt pos="7:1">
      <callstmt pos="8:3">
        <dsgn pos="8:3">
          <node text="Count" pos="8:8"/>
        </dsgn>
        <modificator text="+" pos="8:10"/>
      </callstmt>
    </compoundstmt>
  </function>
  <function pos="10:1">
    <type text="int" pos="10:4"/>
    <name text="Twice" pos="10:10"/>
    <parameters pos="10:10">
      <var pos="10:11">
        <type text="float" pos="10:16"/>
        <ident text="x" pos="10:18"/>
        <init pos="10:19">
          <expr pos="10:21" pos1="10:24">
            <number text="1.5" pos="10:24"/>
          </expr>
        </init>
      </var>
    </parameters>
    <compoundstmt pos="11:1">
      <return pos="12:3">
        <expr pos="12:10" pos1="12:15">
          <dsgn pos="12:10">
            <node text="x" pos="12:11"/>
          </dsgn>
          <op text="*" pos="12:13"/>
          <number text="2" pos="12:15"/>
        </expr>
      </return>
    </compoundstmt>
  </function>
  <compoundstmt pos="14:1">
    <assignstmt pos="15:3">
      <dsgn pos="15:3">
        <node text="i" pos="15:4"/>
      </dsgn>
      <expr pos="15:7" pos1="15:47">
        <op text="unminus" pos="15:8"/>
        <number text="1" pos="15:9"/>
        <op text="+" pos="15:11"/>
        <number text="2" pos="15:13"/>
        <op text="*" pos="15:15"/>
        <op text="(" pos="15:17"/>
        <expr pos="15:17" pos1="15:22">
          <number text="3" pos="15:18"/>
          <op text="-" pos="15:20"/>
          <number text="4" pos="15:22"/>
        </expr>
        <op text=")" pos="15:23"/>
        <op text="mod" pos="15:25"/>
        <number text="5" pos="15:27"/>
        <op text="shl" pos="15:30"/>
        <number text="1" pos="15:32"/>
        <op text="shr" pos="15:35"/>
        <number text="1" pos="15:37"/>
        <op text="div" pos="15:41"/>
        <number text="2" pos="15:43"/>
        <op text="/" pos="15:45"/>
        <number text="3" pos="15:47"/>
      </expr>
    </assignstmt>
    <ifstmt pos="16:3">
      <expr pos="16:7" pos1="16:51">
        <op text="(" pos="16:8"/>
        <expr pos="16:8" pos1="16:14">
          <dsgn pos="16:8">
            <node text="i" pos="16:9"/>
          </dsgn>
          <op text="&#62;=" pos="16:12"/>
          <number text="0" pos="16:14"/>
        </expr>
        <op text=")" pos="16:15"/>
        <op text="and" pos="16:18"/>
        <op text="not" pos="16:20"/>
        <op text="(" pos="16:21"/>
        <expr pos="16:21" pos1="16:27">
          <dsgn pos="16:21">
            <node text="i" pos="16:22"/>
          </dsgn>
          <op text="&#60;&#62;" pos="16:25"/>
          <number text="1" pos="16:27"/>
        </expr>
        <op text=")" pos="16:28"/>
        <op text="or" pos="16:31"/>
        <op text="(" pos="16:33"/>
        <expr pos="16:33" pos1="16:39">
          <dsgn pos="16:33">
            <node text="i" pos="16:34"/>
          </dsgn>
          <op text="&#60;=" pos="16:37"/>
          <number text="2" pos="16:39"/>
        </expr>
        <op text=")" pos="16:40"/>
        <op text="xor" pos="16:42"/>
        <op text="(" pos="16:44"/>
        <expr pos="16:44" pos1="16:50">
          <dsgn pos="16:44">
            <node text="i" pos="16:45"/>
          </dsgn>
          <op text="=" pos="16:48"/>
          <number text="3" pos="16:50"/>
        </expr>
        <op text=")" pos="16:51"/>
      </expr>
      <thenstmt pos="16:53">
        <callstmt pos="16:53">
          <dsgn pos="16:53">
            <node text="Show" pos="16:57"/>
            <expr pos="16:58" pos1="16:59">
              <dsgn pos="16:58">
                <node text="s" pos="16:59"/>
              </dsgn>
            </expr>
            <expr pos="16:61" pos1="16:62">
              <dsgn pos="16:61">
                <node text="i" pos="16:62"/>
              </dsgn>
            </expr>
          </dsgn>
        </callstmt>
      </thenstmt>
      <elsestmt pos="16:70">
        <return pos="16:70"/>
      </elsestmt>
    </ifstmt>
    <casestmt pos="17:3">
      <expr pos="17:11" pos1="17:12">
        <dsgn pos="17:11">
          <node text="i" pos="17:12"/>
        </dsgn>
      </expr>
      <caseselector pos="19:5">
        <set pos="19:10">
          <expr pos="19:10" pos1="19:11">
            <number text="1" pos="19:11"/>
          </expr>
          <expr pos="19:13" pos1="19:14">
            <number text="2" pos="19:14"/>
          </expr>
        </set>
        <assignstmt pos="19:16">
          <dsgn pos="19:16">
            <node text="j" pos="19:17"/>
          </dsgn>
          <expr pos="19:20" pos1="19:21">
            <number text="1" pos="19:21"/>
          </expr>
        </assignstmt>
      </caseselector>
      <caseselector pos="20:5">
        <set pos="20:10">
          <expr pos="20:10" pos1="20:11">
            <number text="3" pos="20:11"/>
          </expr>
          <range text="." pos="20:13"/>
          <expr pos="20:13" pos1="20:14">
            <number text="5" pos="20:14"/>
          </expr>
        </set>
        <compoundstmt pos="20:16">
          <assignstmt pos="20:18">
            <dsgn pos="20:18">
              <node text="j" pos="20:19"/>
            </dsgn>
            <expr pos="20:22" pos1="20:23">
              <number text="2" pos="20:23"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </caseselector>
      <assignstmt pos="21:14">
        <dsgn pos="21:14">
          <node text="j" pos="21:15"/>
        </dsgn>
        <expr pos="21:18" pos1="21:19">
          <number text="3" pos="21:19"/>
        </expr>
      </assignstmt>
    </casestmt>
    <cppforstmt pos="23:3">
      <compoundstmt pos="23:8">
        <assignstmt pos="23:8">
          <dsgn pos="23:8">
            <node text="i" pos="23:9"/>
          </dsgn>
          <expr pos="23:12" pos1="23:13">
            <number text="0" pos="23:13"/>
          </expr>
        </assignstmt>
        <assignstmt pos="23:15">
          <dsgn pos="23:15">
            <node text="j" pos="23:16"/>
          </dsgn>
          <expr pos="23:19" pos1="23:20">
            <number text="1" pos="23:20"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <expr pos="23:22" pos1="23:28">
        <dsgn pos="23:22">
          <node text="i" pos="23:23"/>
        </dsgn>
        <op text="&#60;" pos="23:25"/>
        <number text="10" pos="23:28"/>
      </expr>
      <compoundstmt pos="23:30">
        <callstmt pos="23:30">
          <dsgn pos="23:30">
            <node text="i" pos="23:31"/>
          </dsgn>
          <modificator text="+" pos="23:33"/>
        </callstmt>
      </compoundstmt>
      <assignstmt pos="23:35">
        <dsgn pos="23:35">
          <node text="a" pos="23:36"/>
          <node text="[" pos="23:37"/>
          <expr pos="23:37" pos1="23:38">
            <dsgn pos="23:37">
              <node text="i" pos="23:38"/>
            </dsgn>
          </expr>
          <expr pos="23:40" pos1="23:41">
            <number text="1" pos="23:41"/>
          </expr>
        </dsgn>
        <expr pos="23:45" pos1="23:46">
          <dsgn pos="23:45">
            <node text="i" pos="23:46"/>
          </dsgn>
        </expr>
      </assignstmt>
    </cppforstmt>
    <cppforstmt pos="24:3">
      <compoundstmt pos="24:8">
        <empty pos="24:8"/>
      </compoundstmt>
      <expr pos="24:10" pos1="24:15">
        <dsgn pos="24:10">
          <node text="i" pos="24:11"/>
        </dsgn>
        <op text="&#60;" pos="24:13"/>
        <number text="1" pos="24:15"/>
      </expr>
      <compoundstmt pos="24:16">
        <empty pos="24:16"/>
      </compoundstmt>
      <break pos="24:18"/>
    </cppforstmt>
    <whilestmt pos="25:3">
      <expr pos="25:10" pos1="25:16">
        <dsgn pos="25:10">
          <node text="i" pos="25:11"/>
        </dsgn>
        <op text="&#60;" pos="25:13"/>
        <number text="10" pos="25:16"/>
      </expr>
      <assignstmt pos="25:18">
        <dsgn pos="25:18">
          <node text="i" pos="25:19"/>
        </dsgn>
        <modificator text="+" pos="25:21"/>
        <expr pos="25:23" pos1="25:24">
          <number text="1" pos="25:24"/>
        </expr>
      </assignstmt>
    </whilestmt>
    <repeatstmt pos="26:3">
      <compoundstmt pos="26:6">
        <callstmt pos="26:8">
          <dsgn pos="26:8">
            <node text="i" pos="26:9"/>
          </dsgn>
          <modificator text="-" pos="26:11"/>
        </callstmt>
      </compoundstmt>
      <expr pos="26:22" pos1="26:27">
        <dsgn pos="26:22">
          <node text="i" pos="26:23"/>
        </dsgn>
        <op text="&#62;" pos="26:25"/>
        <number text="0" pos="26:27"/>
      </expr>
      <inverse text="" pos="26:27"/>
    </repeatstmt>
    <trystmt pos="27:3">
      <compoundstmt pos="27:7">
        <assignstmt pos="27:9">
          <dsgn pos="27:9">
            <node text="j" pos="27:10"/>
          </dsgn>
          <expr pos="27:13" pos1="27:24">
            <dsgn pos="27:13">
              <node text="Twice" pos="27:18"/>
              <expr pos="27:19" pos1="27:23">
                <number text="$1F" pos="27:23"/>
              </expr>
            </dsgn>
          </expr>
        </assignstmt>
      </compoundstmt>
      <exceptstmt pos="27:35">
        <compoundstmt pos="27:35">
          <assignstmt pos="27:37">
            <dsgn pos="27:37">
              <node text="j" pos="27:38"/>
            </dsgn>
            <expr pos="27:41" pos1="27:42">
              <number text="0" pos="27:42"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </exceptstmt>
    </trystmt>
    <trystmt pos="28:3">
      <compoundstmt pos="28:7">
        <assignstmt pos="28:9">
          <dsgn pos="28:9">
            <node text="i" pos="28:10"/>
          </dsgn>
          <expr pos="28:13" pos1="28:14">
            <number text="1" pos="28:14"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <finallystmt pos="28:26">
        <compoundstmt pos="28:26">
          <assignstmt pos="28:28">
            <dsgn pos="28:28">
              <node text="i" pos="28:29"/>
            </dsgn>
            <expr pos="28:32" pos1="28:33">
              <number text="2" pos="28:33"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </finallystmt>
    </trystmt>
    <assignstmt pos="29:3">
      <dsgn pos="29:3">
        <node text="i" pos="29:4"/>
      </dsgn>
      <modificator text="-" pos="29:6"/>
      <expr pos="29:8" pos1="29:34">
        <dsgn pos="29:33">
          <node text="Get" pos="29:33"/>
          <expr pos="29:33">
            <string text="'qdzDBDataset1.&#34;AD_VALOR&#34;'" pos="29:33"/>
          </expr>
        </dsgn>
      </expr>
    </assignstmt>
    <assignstmt pos="30:3">
      <dsgn pos="30:3">
        <node text="i" pos="30:4"/>
      </dsgn>
      <modificator text="*" pos="30:6"/>
      <expr pos="30:8" pos1="30:9">
        <number text="2" pos="30:9"/>
      </expr>
    </assignstmt>
    <assignstmt pos="30:11">
      <dsgn pos="30:11">
        <node text="i" pos="30:12"/>
      </dsgn>
      <modificator text="/" pos="30:14"/>
      <expr pos="30:16" pos1="30:17">
        <number text="2" pos="30:17"/>
      </expr>
    </assignstmt>
    <assignstmt pos="31:3">
      <dsgn pos="31:3">
        <node text="obj" pos="31:6"/>
      </dsgn>
      <expr pos="31:9" pos1="31:25">
        <new pos="31:9">
          <dsgn pos="31:13">
            <node text="TObject" pos="31:20"/>
            <expr pos="31:21" pos1="31:24">
              <dsgn pos="31:21">
                <node text="nil" pos="31:24"/>
              </dsgn>
            </expr>
          </dsgn>
        </new>
      </expr>
    </assignstmt>
    <delete pos="32:3">
      <dsgn pos="32:10">
        <node text="obj" pos="32:13"/>
      </dsgn>
    </delete>
    <assignstmt pos="33:3">
      <dsgn pos="33:3">
        <node text="p" pos="33:4"/>
      </dsgn>
      <expr pos="33:7" pos1="33:12">
        <dsgn pos="33:7">
          <addr text="&#38;" pos="33:8"/>
          <node text="Show" pos="33:12"/>
        </dsgn>
      </expr>
    </assignstmt>
    <empty pos="34:3"/>
    <continue pos="35:3"/>
    <exit pos="36:3"/>
    <ifstmt pos="37:3">
      <expr pos="37:7" pos1="37:18">
        <dsgn pos="37:7">
          <node text="x" pos="37:8"/>
        </dsgn>
        <op text="in" pos="37:11"/>
        <set pos="37:13">
          <expr pos="37:13" pos1="37:14">
            <number text="1" pos="37:14"/>
          </expr>
          <expr pos="37:16" pos1="37:17">
            <number text="2" pos="37:17"/>
          </expr>
        </set>
      </expr>
      <thenstmt pos="37:20">
        <compoundstmt pos="37:20"/>
      </thenstmt>
      <elsestmt pos="37:28">
        <compoundstmt pos="37:28"/>
      </elsestmt>
    </ifstmt>
    <ifstmt pos="38:3">
      <expr pos="38:7" pos1="38:24">
        <dsgn pos="38:7">
          <node text="Sender" pos="38:13"/>
        </dsgn>
        <op text="is" pos="38:16"/>
        <dsgn pos="38:17">
          <node text="TButton" pos="38:24"/>
        </dsgn>
      </expr>
      <thenstmt pos="38:26">
        <callstmt pos="38:26">
          <dsgn pos="38:26">
            <node text="Show" pos="38:30"/>
            <expr pos="38:31" pos1="38:34">
              <string text="'y'" pos="38:34"/>
            </expr>
            <expr pos="38:36" pos1="38:37">
              <dsgn pos="38:36">
                <node text="i" pos="38:37"/>
              </dsgn>
            </expr>
          </dsgn>
        </callstmt>
      </thenstmt>
    </ifstmt>
    <assignstmt pos="39:3">
      <dsgn pos="39:3">
        <node text="x" pos="39:4"/>
      </dsgn>
      <expr pos="39:7" pos1="39:12">
        <number text="1.5e3" pos="39:12"/>
      </expr>
    </assignstmt>
  </compoundstmt>
  <types>
    <int type="integer"/>
    <long type="integer"/>
    <void type="integer"/>
    <bool type="boolean"/>
    <float type="extended"/>
  </types>
</program>
