<?xml version="1.0"?>
<program>
  <compoundstmt pos="1:1">
    <uses unit="unit1.js">
      <program>
        <compoundstmt pos="1:1">
          <var pos="1:5">
            <ident text="u" pos="1:6"/>
          </var>
        </compoundstmt>
        <types/>
      </program>
    </uses>
    <var pos="3:5">
      <ident text="i" pos="3:6"/>
    </var>
    <var pos="3:8">
      <ident text="j" pos="3:9"/>
      <init pos="3:10">
        <expr pos="3:12" pos1="3:13">
          <number text="0" pos="3:13"/>
        </expr>
      </init>
    </var>
    <var pos="3:15">
      <ident text="a" pos="3:16"/>
      <array pos="3:16">
        <dim pos="3:17">
          <expr pos="3:17" pos1="3:19">
            <number text="10" pos="3:19"/>
          </expr>
        </dim>
      </array>
    </var>
    <var pos="3:22">
      <ident text="s" pos="3:23"/>
      <init pos="3:24">
        <expr pos="3:26" pos1="3:34">
          <string text="'a&#34;b&#10;'" pos="3:34"/>
        </expr>
      </init>
    </var>
    <function pos="4:1">
      <name text="Show" pos="4:14"/>
      <parameters pos="4:14">
        <var pos="4:15">
          <ident text="Msg" pos="4:18"/>
        </var>
        <var pos="4:20">
          <varparam text="&#38;" pos="4:21"/>
          <ident text="Count" pos="4:26"/>
        </var>
      </parameters>
      <compoundstmt pos="4:30">
        <callstmt pos="4:30">
          <dsgn pos="4:30">
            <node text="Count" pos="4:35"/>
          </dsgn>
          <modificator text="+" pos="4:37"/>
        </callstmt>
      </compoundstmt>
    </function>
    <function pos="5:1">
      <name text="Twice" pos="5:15"/>
      <parameters pos="5:15">
        <var pos="5:16">
          <ident text="x" pos="5:17"/>
        </var>
      </parameters>
      <compoundstmt pos="5:21">
        <return pos="5:21">
          <expr pos="5:28" pos1="5:33">
            <dsgn pos="5:28">
              <node text="x" pos="5:29"/>
            </dsgn>
            <op text="*" pos="5:31"/>
            <number text="2" pos="5:33"/>
          </expr>
        </return>
      </compoundstmt>
    </function>
    <assignstmt pos="6:1">
      <dsgn pos="6:1">
        <node text="i" pos="6:2"/>
      </dsgn>
      <expr pos="6:5" pos1="6:45">
        <op text="unminus" pos="6:6"/>
        <number text="1" pos="6:7"/>
        <op text="+" pos="6:9"/>
        <number text="2" pos="6:11"/>
        <op text="*" pos="6:13"/>
        <op text="(" pos="6:15"/>
        <expr pos="6:15" pos1="6:20">
          <number text="3" pos="6:16"/>
          <op text="-" pos="6:18"/>
          <number text="4" pos="6:20"/>
        </expr>
        <op text=")" pos="6:21"/>
        <op text="mod" pos="6:23"/>
        <number text="5" pos="6:25"/>
        <op text="shl" pos="6:28"/>
        <number text="1" pos="6:30"/>
        <op text="shr" pos="6:33"/>
        <number text="1" pos="6:35"/>
        <op text="div" pos="6:39"/>
        <number text="2" pos="6:41"/>
        <op text="/" pos="6:43"/>
        <number text="3" pos="6:45"/>
      </expr>
    </assignstmt>
    <ifstmt pos="7:1">
      <expr pos="7:5" pos1="7:49">
        <op text="(" pos="7:6"/>
        <expr pos="7:6" pos1="7:12">
          <dsgn pos="7:6">
            <node text="i" pos="7:7"/>
          </dsgn>
          <op text="&#62;=" pos="7:10"/>
          <number text="0" pos="7:12"/>
        </expr>
        <op text=")" pos="7:13"/>
        <op text="and" pos="7:16"/>
        <op text="not" pos="7:18"/>
        <op text="(" pos="7:19"/>
        <expr pos="7:19" pos1="7:25">
          <dsgn pos="7:19">
            <node text="i" pos="7:20"/>
          </dsgn>
          <op text="&#60;&#62;" pos="7:23"/>
          <number text="1" pos="7:25"/>
        </expr>
        <op text=")" pos="7:26"/>
        <op text="or" pos="7:29"/>
        <op text="(" pos="7:31"/>
        <expr pos="7:31" pos1="7:37">
          <dsgn pos="7:31">
            <node text="i" pos="7:32"/>
          </dsgn>
          <op text="&#60;=" pos="7:35"/>
          <number text="2" pos="7:37"/>
        </expr>
        <op text=")" pos="7:38"/>
        <op text="xor" pos="7:40"/>
        <op text="(" pos="7:42"/>
        <expr pos="7:42" pos1="7:48">
          <dsgn pos="7:42">
            <node text="i" pos="7:43"/>
          </dsgn>
          <op text="=" pos="7:46"/>
          <number text="3" pos="7:48"/>
        </expr>
        <op text=")" pos="7:49"/>
      </expr>
      <thenstmt pos="7:51">
        <callstmt pos="7:51">
          <dsgn pos="7:51">
            <node text="Show" pos="7:55"/>
            <expr pos="7:56" pos1="7:57">
              <dsgn pos="7:56">
                <node text="s" pos="7:57"/>
              </dsgn>
            </expr>
            <expr pos="7:59" pos1="7:60">
              <dsgn pos="7:59">
                <node text="i" pos="7:60"/>
              </dsgn>
            </expr>
          </dsgn>
        </callstmt>
      </thenstmt>
      <elsestmt pos="7:68">
        <return pos="7:68"/>
      </elsestmt>
    </ifstmt>
    <casestmt pos="8:1">
      <expr pos="8:9" pos1="8:10">
        <dsgn pos="8:9">
          <node text="i" pos="8:10"/>
        </dsgn>
      </expr>
      <caseselector pos="8:14">
        <set pos="8:19">
          <expr pos="8:19" pos1="8:20">
            <number text="1" pos="8:20"/>
          </expr>
          <expr pos="8:22" pos1="8:23">
            <number text="2" pos="8:23"/>
          </expr>
        </set>
        <assignstmt pos="8:25">
          <dsgn pos="8:25">
            <node text="j" pos="8:26"/>
          </dsgn>
          <expr pos="8:29" pos1="8:30">
            <number text="1" pos="8:30"/>
          </expr>
        </assignstmt>
      </caseselector>
      <caseselector pos="8:32">
        <set pos="8:37">
          <expr pos="8:37" pos1="8:38">
            <number text="3" pos="8:38"/>
          </expr>
          <range text="." pos="8:40"/>
          <expr pos="8:40" pos1="8:41">
            <number text="5" pos="8:41"/>
          </expr>
        </set>
        <compoundstmt pos="8:45">
          <assignstmt pos="8:45">
            <dsgn pos="8:45">
              <node text="j" pos="8:46"/>
            </dsgn>
            <expr pos="8:49" pos1="8:50">
              <number text="2" pos="8:50"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </caseselector>
      <assignstmt pos="8:63">
        <dsgn pos="8:63">
          <node text="j" pos="8:64"/>
        </dsgn>
        <expr pos="8:67" pos1="8:68">
          <number text="3" pos="8:68"/>
        </expr>
      </assignstmt>
    </casestmt>
    <cppforstmt pos="9:1">
      <assignstmt pos="9:6">
        <dsgn pos="9:6">
          <node text="i" pos="9:7"/>
        </dsgn>
        <expr pos="9:10" pos1="9:11">
          <number text="0" pos="9:11"/>
        </expr>
      </assignstmt>
      <expr pos="9:13" pos1="9:19">
        <dsgn pos="9:13">
          <node text="i" pos="9:14"/>
        </dsgn>
        <op text="&#60;" pos="9:16"/>
        <number text="10" pos="9:19"/>
      </expr>
      <callstmt pos="9:21">
        <dsgn pos="9:21">
          <node text="i" pos="9:22"/>
        </dsgn>
        <modificator text="+" pos="9:24"/>
      </callstmt>
      <assignstmt pos="9:26">
        <dsgn pos="9:26">
          <node text="a" pos="9:27"/>
          <node text="[" pos="9:28"/>
          <expr pos="9:28" pos1="9:29">
            <dsgn pos="9:28">
              <node text="i" pos="9:29"/>
            </dsgn>
          </expr>
        </dsgn>
        <expr pos="9:33" pos1="9:34">
          <dsgn pos="9:33">
            <node text="i" pos="9:34"/>
          </dsgn>
        </expr>
      </assignstmt>
    </cppforstmt>
    <cppforstmt pos="10:1">
      <empty pos="10:6"/>
      <expr pos="10:8" pos1="10:13">
        <dsgn pos="10:8">
          <node text="i" pos="10:9"/>
        </dsgn>
        <op text="&#60;" pos="10:11"/>
        <number text="1" pos="10:13"/>
      </expr>
      <empty pos="10:14"/>
      <break pos="10:16"/>
    </cppforstmt>
    <whilestmt pos="11:1">
      <expr pos="11:8" pos1="11:14">
        <dsgn pos="11:8">
          <node text="i" pos="11:9"/>
        </dsgn>
        <op text="&#60;" pos="11:11"/>
        <number text="10" pos="11:14"/>
      </expr>
      <assignstmt pos="11:16">
        <dsgn pos="11:16">
          <node text="i" pos="11:17"/>
        </dsgn>
        <modificator text="+" pos="11:19"/>
        <expr pos="11:21" pos1="11:22">
          <number text="1" pos="11:22"/>
        </expr>
      </assignstmt>
    </whilestmt>
    <repeatstmt pos="12:1">
      <compoundstmt pos="12:6">
        <callstmt pos="12:6">
          <dsgn pos="12:6">
            <node text="i" pos="12:7"/>
          </dsgn>
          <modificator text="-" pos="12:9"/>
        </callstmt>
      </compoundstmt>
      <expr pos="12:20" pos1="12:25">
        <dsgn pos="12:20">
          <node text="i" pos="12:21"/>
        </dsgn>
        <op text="&#62;" pos="12:23"/>
        <number text="0" pos="12:25"/>
      </expr>
      <inverse text="" pos="12:25"/>
    </repeatstmt>
    <trystmt pos="13:1">
      <compoundstmt pos="13:7">
        <assignstmt pos="13:7">
          <dsgn pos="13:7">
            <node text="j" pos="13:8"/>
          </dsgn>
          <expr pos="13:11" pos1="13:22">
            <dsgn pos="13:11">
              <node text="Twice" pos="13:16"/>
              <expr pos="13:17" pos1="13:21">
                <number text="$1F" pos="13:21"/>
              </expr>
            </dsgn>
          </expr>
        </assignstmt>
      </compoundstmt>
      <finallystmt pos="13:34">
        <compoundstmt pos="13:36">
          <assignstmt pos="13:36">
            <dsgn pos="13:36">
              <node text="j" pos="13:37"/>
            </dsgn>
            <expr pos="13:40" pos1="13:41">
              <number text="0" pos="13:41"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </finallystmt>
    </trystmt>
    <trystmt pos="14:1">
      <assignstmt pos="14:5">
        <dsgn pos="14:5">
          <node text="j" pos="14:6"/>
        </dsgn>
        <expr pos="14:9" pos1="14:10">
          <number text="1" pos="14:10"/>
        </expr>
      </assignstmt>
      <exceptstmt pos="14:19">
        <assignstmt pos="14:19">
          <dsgn pos="14:19">
            <node text="j" pos="14:20"/>
          </dsgn>
          <expr pos="14:23" pos1="14:24">
            <number text="2" pos="14:24"/>
          </expr>
        </assignstmt>
      </exceptstmt>
    </trystmt>
    <with pos="15:1">
      <dsgn pos="15:7">
        <node text="Obj" pos="15:10"/>
      </dsgn>
      <assignstmt pos="15:12">
        <dsgn pos="15:12">
          <node text="Caption" pos="15:19"/>
        </dsgn>
        <expr pos="15:22" pos1="15:25">
          <string text="'x'" pos="15:25"/>
        </expr>
      </assignstmt>
    </with>
    <assignstmt pos="16:1">
      <dsgn pos="16:1">
        <node text="i" pos="16:2"/>
      </dsgn>
      <modificator text="-" pos="16:4"/>
      <expr pos="16:6" pos1="16:32">
        <dsgn pos="16:31">
          <node text="Get" pos="16:31"/>
          <expr pos="16:31">
            <string text="'qdzDBDataset1.&#34;AD_VALOR&#34;'" pos="16:31"/>
          </expr>
        </dsgn>
      </expr>
    </assignstmt>
    <assignstmt pos="17:1">
      <dsgn pos="17:1">
        <node text="i" pos="17:2"/>
      </dsgn>
      <modificator text="*" pos="17:4"/>
      <expr pos="17:6" pos1="17:7">
        <number text="2" pos="17:7"/>
      </expr>
    </assignstmt>
    <assignstmt pos="17:9">
      <dsgn pos="17:9">
        <node text="i" pos="17:10"/>
      </dsgn>
      <modificator text="/" pos="17:12"/>
      <expr pos="17:14" pos1="17:15">
        <number text="2" pos="17:15"/>
      </expr>
    </assignstmt>
    <assignstmt pos="18:1">
      <dsgn pos="18:1">
        <node text="o" pos="18:2"/>
      </dsgn>
      <expr pos="18:5" pos1="18:21">
        <new pos="18:5">
          <dsgn pos="18:9">
            <node text="TObject" pos="18:16"/>
            <expr pos="18:17" pos1="18:20">
              <dsgn pos="18:17">
                <node text="nil" pos="18:20"/>
              </dsgn>
            </expr>
          </dsgn>
        </new>
      </expr>
    </assignstmt>
    <delete pos="19:1">
      <dsgn pos="19:8">
        <node text="o" pos="19:9"/>
      </dsgn>
    </delete>
    <assignstmt pos="20:1">
      <dsgn pos="20:1">
        <node text="p" pos="20:2"/>
      </dsgn>
      <expr pos="20:5" pos1="20:10">
        <dsgn pos="20:5">
          <addr text="&#38;" pos="20:6"/>
          <node text="Show" pos="20:10"/>
        </dsgn>
      </expr>
    </assignstmt>
    <continue pos="21:1"/>
    <compoundstmt pos="22:3">
      <assignstmt pos="22:3">
        <dsgn pos="22:3">
          <node text="x" pos="22:4"/>
        </dsgn>
        <expr pos="22:7" pos1="22:12">
          <number text="1.5e3" pos="22:12"/>
        </expr>
      </assignstmt>
    </compoundstmt>
    <ifstmt pos="23:1">
      <expr pos="23:5" pos1="23:22">
        <dsgn pos="23:5">
          <node text="Sender" pos="23:11"/>
        </dsgn>
        <op text="is" pos="23:14"/>
        <dsgn pos="23:15">
          <node text="TButton" pos="23:22"/>
        </dsgn>
      </expr>
      <thenstmt pos="23:24">
        <callstmt pos="23:24">
          <dsgn pos="23:24">
            <node text="Show" pos="23:28"/>
            <expr pos="23:29" pos1="23:32">
              <string text="'y'" pos="23:32"/>
            </expr>
            <expr pos="23:34" pos1="23:35">
              <dsgn pos="23:34">
                <node text="i" pos="23:35"/>
              </dsgn>
            </expr>
          </dsgn>
        </callstmt>
      </thenstmt>
    </ifstmt>
    <ifstmt pos="24:1">
      <expr pos="24:5" pos1="24:16">
        <dsgn pos="24:5">
          <node text="x" pos="24:6"/>
        </dsgn>
        <op text="in" pos="24:9"/>
        <set pos="24:11">
          <expr pos="24:11" pos1="24:12">
            <number text="1" pos="24:12"/>
          </expr>
          <expr pos="24:14" pos1="24:15">
            <number text="2" pos="24:15"/>
          </expr>
        </set>
      </expr>
      <thenstmt pos="24:18">
        <compoundstmt pos="24:19"/>
      </thenstmt>
      <elsestmt pos="24:26">
        <compoundstmt pos="24:27"/>
      </elsestmt>
    </ifstmt>
  </compoundstmt>
  <types/>
</program>
