import { describe, expect, it } from 'vitest';
import { parseAnswerBlocks } from './blocks';

const TABLE_1 = '| a | b |\n|---|---|\n| 1 | 2 |';

describe('parseAnswerBlocks', () => {
  it.each([
    ['empty', ''],
    ['white space only', '  \n\t\n '],
  ])('gives no blocks for %s text', (_n, text) => {
    expect(parseAnswerBlocks(text)).toEqual([]);
  });

  it('splits text, code and text around a fence, keeping code untrimmed', () => {
    expect(parseAnswerBlocks('Intro\r\n```ts\n  const a = 1;\n\n```\nOutro')).toEqual([
      { kind: 'text', text: 'Intro' },
      { kind: 'code', lang: 'ts', text: '  const a = 1;\n' },
      { kind: 'text', text: 'Outro' },
    ]);
  });

  it.each([
    ['```shell-session', 'shell'],
    ['```sql extra', 'sql'],
    ['```', ''],
    ['```c_99', 'c_99'],
  ])('takes the language of %s as %j', (fence, lang) => {
    expect(parseAnswerBlocks(`${fence}\nx\n\`\`\``)).toEqual([{ kind: 'code', lang, text: 'x' }]);
  });

  it('keeps an unclosed fence as code up to the end', () => {
    expect(parseAnswerBlocks('```sql\nSELECT 1\nFROM t')).toEqual([
      { kind: 'code', lang: 'sql', text: 'SELECT 1\nFROM t' },
    ]);
  });

  it('ignores fences that are indented, and text after a closing fence', () => {
    expect(parseAnswerBlocks(' ```\nx')).toEqual([{ kind: 'text', text: '```\nx' }]);
    expect(parseAnswerBlocks('```\n| a | b |\n| 1 | 2 |\n``` trailing')).toEqual([
      { kind: 'code', lang: '', text: '| a | b |\n| 1 | 2 |' },
    ]);
  });

  it('holds back a streamed table at the end until its second body row', () => {
    const textOnly = [{ kind: 'text', text: TABLE_1 }];
    expect(parseAnswerBlocks(TABLE_1, true)).toEqual(textOnly);
    expect(parseAnswerBlocks(TABLE_1, false)).toEqual([
      { kind: 'table', header: ['a', 'b'], rows: [['1', '2']] },
    ]);
    expect(parseAnswerBlocks(`${TABLE_1}\n| 3 | 4 |`, true)).toEqual([
      { kind: 'table', header: ['a', 'b'], rows: [['1', '2'], ['3', '4']] },
    ]);
    // Not at the end: shown as a table at once.
    expect(parseAnswerBlocks(`${TABLE_1}\n\nafter`, true)).toEqual([
      { kind: 'table', header: ['a', 'b'], rows: [['1', '2']] },
      { kind: 'text', text: 'after' },
    ]);
  });

  it.each([
    ['no alignment row', 'a | b\nc | d', { header: ['a', 'b'], rows: [['c', 'd']] }],
    ['two-hyphen row is a body row', '|x|y|\n|--|--|', { header: ['x', 'y'], rows: [['--', '--']] }],
    ['colons and spaces in the alignment row', '|x|y|\n| :--- | ---: |\n|1|2|', { header: ['x', 'y'], rows: [['1', '2']] }],
    ['ragged rows', '|x|y|z|\n|---|---|---|\n|1|2|', { header: ['x', 'y', 'z'], rows: [['1', '2']] }],
    ['bold markers dropped, underscores kept', '| **H** | __u__ |\n|---|---|\n| **b** x | __v__ |', { header: ['H', '__u__'], rows: [['b x', '__v__']] }],
    ['empty cells', '|a||\n|---|---|\n|1|2|', { header: ['a', ''], rows: [['1', '2']] }],
  ])('reads a table: %s', (_n, text, table) => {
    expect(parseAnswerBlocks(text)).toEqual([{ kind: 'table', ...table }]);
  });

  it('ends the body at a blank line or a one-cell line and keeps the text around it', () => {
    expect(parseAnswerBlocks('Before\n|a|b|\n|1|2|\n| lone |\nAfter')).toEqual([
      { kind: 'text', text: 'Before' },
      { kind: 'table', header: ['a', 'b'], rows: [['1', '2']] },
      { kind: 'text', text: '| lone |\nAfter' },
    ]);
  });

  it.each([
    ['header without body', '| a | b |\n|---|---|'],
    ['one-cell lines', '| a |\n| b |'],
    ['pipe text with no second row', 'x | y'],
  ])('keeps a table candidate as text: %s', (_n, text) => {
    expect(parseAnswerBlocks(text)).toEqual([{ kind: 'text', text }]);
  });
});
